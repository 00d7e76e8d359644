// The data service as the final authority on permissions: every management write is judged
// by the signed-in caller's effective permissions and rank, whatever the body claims.
#include <gtest/gtest.h>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds its own service, owner and cashier clients rather than using ServiceWithUsers.
    service = std::make_unique<ServiceProcess>(dir.path());
    owner = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
    // Seeding gives the built-in roles and a configuration entry that the cases edit.
    ASSERT_EQ(owner.post("/api/seed/roles", Json::object()).json["ok"], true);
    ASSERT_EQ(owner.post("/api/seed/config", Json::object()).json["ok"], true);
    // Two cashiers in different stores, both signing in with "cash-pass".
    add_user("u_cash", "cashier1", "cashier", "s1");
    add_user("u_cash2", "cashier2", "cashier", "s2");
    cashier = Client(service->port(), sign_in(service->port(), "cashier1", "cash-pass"));
  }

  void add_user(const std::string& id, const std::string& username, const std::string& role,
                const std::string& store) {
    Reply reply = owner.post("/api/users", {{"id", id},
                                            {"username", username},
                                            {"name", username},
                                            {"role", role},
                                            {"store", store},
                                            {"enabled", true},
                                            {"passwordHash", password_hash("cash-pass")},
                                            {"operatorId", "u_admin"}});
    // ASSERT stops the calling SetUp or test when the user cannot be created.
    ASSERT_EQ(reply.json["ok"], true) << reply.body;
  }

  Json user(const std::string& id) {
    for (const auto& u : owner.get("/api/users").json) {
      if (u["id"] == id) return u;
    }
    // Null when absent, which the tests use to confirm a deletion.
    return nullptr;
  }

  Json role(const std::string& id) {
    for (const auto& r : owner.get("/api/roles").json) {
      if (r["id"] == id) return r;
    }
    return nullptr;
  }

  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  Client owner{0};
  Client cashier{0};
};

TEST_F(PermissionsTest, ACashierIsRefusedOnUserRoleConfigurationAndAccountWrites) {
  Json users_before = owner.get("/api/users").json;
  Json roles_before = owner.get("/api/roles").json;
  Json config_before = owner.get("/api/app-config").json;
  Json accounts_before = owner.get("/api/accounts").json;
  // The first configuration entry is the target of the edit, toggle and delete cases.
  std::string config_id = config_before[0]["id"];
  struct Case {
    const char* method;
    std::string path;
    Json body;
  };
  // The body names the owner as operator: the token decides, not `operatorId`.
  const Case cases[] = {
      {"POST",
       "/api/users",
       {{"username", "sneaky"},
        {"name", "x"},
        {"role", "owner"},
        {"passwordHash", password_hash("abcdef")},
        {"operatorId", "u_admin"}}},
      {"PUT", "/api/users/u_cash2", {{"name", "改名"}, {"operatorId", "u_admin"}}},
      {"DELETE", "/api/users/u_cash2?operatorId=u_admin", nullptr},
      {"PUT", "/api/users/u_cash", {{"role", "owner"}, {"operatorId", "u_admin"}}},
      {"PUT", "/api/users/u_cash", {{"extraPerms", {"user:manage"}}}},
      {"POST",
       "/api/roles",
       {{"name", "超级收银"}, {"perms", {"dashboard:view"}}, {"operatorId", "u_admin"}}},
      {"PUT", "/api/roles/cashier", {{"perms", {"user:manage"}}, {"operatorId", "u_admin"}}},
      {"DELETE", "/api/roles/technician?operatorId=u_admin", nullptr},
      {"POST", "/api/app-config", {{"type", "post"}, {"name", "新岗位"}}},
      {"PUT", "/api/app-config/" + config_id, {{"name", "改名"}}},
      {"POST", "/api/app-config/" + config_id + "/toggle", {{"enabled", false}}},
      {"DELETE", "/api/app-config/" + config_id, nullptr},
      {"POST",
       "/api/accounts",
       {{"id", "acc_x"}, {"name", "现金"}, {"kind", "现金"}, {"opening", 0}}},
  };
  for (const auto& c : cases) {
    // A null body is sent as an empty request body, as the DELETE cases carry their data in the
    // path.
    Reply reply = cashier.send(c.method, c.path, c.body.is_null() ? "" : c.body.dump());
    EXPECT_EQ(reply.status, 200) << c.method << " " << c.path;
    EXPECT_EQ(reply.json["ok"], false) << c.method << " " << c.path << ": " << reply.body;
    // Each refusal must carry an error message, not just ok false.
    EXPECT_FALSE(reply.json.value("error", "").empty()) << c.path;
  }
  // None of the refused writes changed users, roles, configuration or accounts.
  EXPECT_EQ(owner.get("/api/users").json, users_before);
  EXPECT_EQ(owner.get("/api/roles").json, roles_before);
  EXPECT_EQ(owner.get("/api/app-config").json, config_before);
  EXPECT_EQ(owner.get("/api/accounts").json, accounts_before);
}

TEST_F(PermissionsTest, ACashierCannotPromoteItselfThroughSynchronisation) {
  Json me = user("u_cash");
  me["role"] = "owner";
  me["store"] = "s2";
  me["extraPerms"] = {"user:manage", "system:auth"};
  me["name"] = "收银一号";  // its own name it may change
  Reply users = cashier.post(
      "/api/sync/users", {{"users", {me}}, {"deleted", Json::array()}, {"operatorId", nullptr}});
  // The push answers ok although most of the pushed fields are ignored, as checked below.
  EXPECT_EQ(users.json["ok"], true);

  Json roles = owner.get("/api/roles").json;
  for (auto& r : roles) {
    if (r["id"] == "cashier") r["perms"] = {"user:manage", "system:auth", "system:config"};
  }
  roles.push_back(
      {{"id", "role_mine"}, {"name", "我的角色"}, {"perms", {"user:manage"}}, {"level", 0}});
  Reply pushed = cashier.post(
      "/api/sync/roles", {{"roles", roles}, {"deleted", Json::array()}, {"operatorId", nullptr}});
  EXPECT_EQ(pushed.json["ok"], true);

  Json after = user("u_cash");
  EXPECT_EQ(after["role"], "cashier");
  EXPECT_EQ(after["store"], "s1");
  EXPECT_EQ(after["extraPerms"], Json::array());
  EXPECT_EQ(after["name"], "收银一号");
  // The cashier role keeps its 13 permissions rather than the three pushed.
  EXPECT_EQ(role("cashier")["perms"].size(), 13u);
  EXPECT_TRUE(role("role_mine").is_null());
  // The pushed grants gave no real right: configuration writes are still refused.
  EXPECT_EQ(cashier.post("/api/app-config", {{"type", "post"}, {"name", "x"}}).json["ok"], false);
}

TEST_F(PermissionsTest, TheLastEnabledOwnerIsNeverDeletedOrDisabled) {
  // Owner and cashier alike see the last owner's deletion blocked.
  for (Client* client : {&owner, &cashier}) {
    Reply reply =
        client->post("/api/sync/users", {{"users", Json::array()}, {"deleted", {"u_admin"}}});
    EXPECT_EQ(reply.json["ok"], true);
    EXPECT_EQ(reply.json["blocked"], Json({"u_admin"}));
  }
  Json admin = user("u_admin");
  admin["enabled"] = false;
  admin["role"] = "manager";
  // The reply is not checked; the state read back afterwards is.
  owner.post("/api/sync/users", {{"users", {admin}}, {"deleted", Json::array()}});
  EXPECT_EQ(owner.del("/api/users/u_admin").json["ok"], false);
  EXPECT_EQ(user("u_admin")["enabled"], true);
  EXPECT_EQ(user("u_admin")["role"], "owner");
  // The owner's account still signs in.
  EXPECT_NE(sign_in(service->port(), "admin", kOwnerPassword), "");

  // Deletions the caller may make still go through in the same push.
  Reply mixed =
      owner.post("/api/sync/users", {{"users", Json::array()}, {"deleted", {"u_admin", "u_cash"}}});
  EXPECT_EQ(mixed.json["blocked"], Json({"u_admin"}));
  EXPECT_TRUE(user("u_cash").is_null());
  // The cashier's token is refused with 401 once its account is deleted.
  EXPECT_EQ(cashier.get("/api/users").status, 401);  // the deleted account's session ends
}

TEST_F(PermissionsTest, GradedRulesFollowRankStoreAndTheOperatorsOwnPermissions) {
  // An owner of store s1 manages the s1 cashier but not the s2 one.
  EXPECT_EQ(owner.put("/api/users/u_cash", {{"extraPerms", {"system:config"}}}).json["ok"], true);
  Reply other_store = owner.put("/api/users/u_cash2", {{"extraPerms", {"system:config"}}});
  EXPECT_EQ(other_store.json["error"], "只能管理自己门店的账号");
  // The granted key now counts for the cashier's own writes; denial wins over the grant.
  EXPECT_EQ(cashier.post("/api/app-config", {{"type", "post"}, {"name", "夜班主管"}}).json["ok"],
            true);
  owner.put("/api/users/u_cash", {{"deniedPerms", {"system:config"}}});
  // With the same key both granted and denied, the write is refused.
  EXPECT_EQ(cashier.post("/api/app-config", {{"type", "post"}, {"name", "x"}}).json["ok"], false);

  // A manager with user management may not touch another manager, nor grant what it lacks.
  add_user("u_mgr", "manager1", "manager", "s1");
  add_user("u_mgr2", "manager2", "manager", "s1");
  // The manager gets user:manage and system:auth but not finance:audit, which the next checks rely
  // on.
  owner.put("/api/users/u_mgr", {{"extraPerms", {"user:manage", "system:auth"}}});
  Client manager(service->port(), sign_in(service->port(), "manager1", "cash-pass"));
  // Same rank: a manager may not edit another manager.
  EXPECT_EQ(manager.put("/api/users/u_mgr2", {{"name", "x"}}).json["error"],
            "只能管理级别低于自己的账号");
  EXPECT_EQ(manager.put("/api/users/u_cash", {{"extraPerms", {"system:config", "finance:audit"}}})
                .json["error"],
            "不能调整自己没有的权限：finance:audit");
  EXPECT_EQ(manager.put("/api/users/u_cash", {{"role", "manager"}}).json["error"],
            "只能分配级别低于自己的角色");
  EXPECT_EQ(manager.put("/api/roles/manager", {{"name", "大店长"}}).json["error"],
            "只能修改级别低于自己的角色");
  Reply made = manager.post("/api/roles",
                            {{"name", "值班主管"}, {"perms", {"cashier:use", "machine:view"}}});
  ASSERT_EQ(made.json["ok"], true);
  // A role created by the manager gets level 20, which the test expects.
  EXPECT_EQ(role(made.json["id"])["level"], 20);
  // A role holding a permission the manager lacks is refused.
  EXPECT_EQ(manager.post("/api/roles", {{"name", "审计"}, {"perms", {"finance:audit"}}}).json["ok"],
            false);
  // The owner role cannot be edited even by the owner.
  EXPECT_EQ(owner.put("/api/roles/owner", {{"name", "x"}}).json["ok"], false);
  EXPECT_EQ(owner.del("/api/roles/cashier").json["error"], "内置角色不能删除，可改为停用");
}

TEST_F(PermissionsTest, PasswordHashesReachOnlyUserManagersAndTheAccountItself) {
  for (const auto& u : cashier.get("/api/users").json) {
    // The cashier sees only its own password hash.
    EXPECT_EQ(u.contains("passwordHash"), u["id"] == "u_cash") << u["id"];
  }
  for (const auto& u : owner.get("/api/users").json) EXPECT_TRUE(u.contains("passwordHash"));
  // Changing one's own password needs no management right.
  EXPECT_EQ(
      cashier.put("/api/users/u_cash", {{"passwordHash", password_hash("new-pass")}}).json["ok"],
      true);
  // The new password works at sign-in.
  EXPECT_NE(sign_in(service->port(), "cashier1", "new-pass"), "");
}

}  // namespace
}  // namespace norvale::testing
