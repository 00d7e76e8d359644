// Sign-in, sessions and the first owner account, against the real binary.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// Each test gets its own directory. Tests start their own service on it, so two processes in one
// test can share the same data.
class AuthTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(AuthTest, HealthIsOpenAndEveryOtherResourceNeedsAValidToken) {
  ServiceProcess service(dir.path());
  Client anonymous(service.port());
  Reply health = anonymous.get("/api/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.json, Json({{"ok", true}}));

  // The forged token has the 64-character length real tokens have but was never issued. Like no
  // token at all, it gets 401 without tokenExpired.
  Client forged(service.port(), std::string(64, 'a'));
  for (const char* path : {"/api/users", "/api/roles", "/api/employees", "/api/finance",
                           "/api/sync/pull", "/api/snapshot", "/api/electric-balance"}) {
    for (const Client* client : {&anonymous, &forged}) {
      Reply reply = client->get(path);
      EXPECT_EQ(reply.status, 401) << path;
      EXPECT_TRUE(reply.json.value("error", "").size() > 0) << path;
      EXPECT_FALSE(reply.json.value("tokenExpired", false)) << path;
    }
  }
  Reply write = anonymous.post("/api/sync/finance", {{"records", {{{"id", "x"}}}}});
  EXPECT_EQ(write.status, 401);
}

TEST_F(AuthTest, SignInChecksThePasswordAgainstTheStoredHash) {
  ServiceProcess service(dir.path());
  struct Case {
    const char* username;
    const char* password;
    const char* error;  // nullptr: signs in
  };
  // Usernames are trimmed and letter case is ignored. A wrong password, a case-changed password
  // and an unknown account share one error, so the answer does not say which part was wrong. Every
  // case answers 200.
  const Case cases[] = {
      {"admin", kOwnerPassword, nullptr},
      {"  ADMIN ", kOwnerPassword, nullptr},  // trimmed, letter case ignored
      {"admin", "owner-secret-2", "账号或密码错误"},
      {"admin", "OWNER-SECRET-1", "账号或密码错误"},
      {"nobody", kOwnerPassword, "账号或密码错误"},
      {"admin", "", "请输入账号和密码"},
  };
  for (const auto& c : cases) {
    Reply reply =
        Client(service.port())
            .post("/api/auth/login", {{"username", c.username}, {"password", c.password}});
    ASSERT_EQ(reply.status, 200) << c.username << "/" << c.password;
    if (c.error) {
      EXPECT_EQ(reply.json["ok"], false);
      EXPECT_EQ(reply.json["error"], c.error);
      EXPECT_FALSE(reply.json.contains("token"));
    } else {
      EXPECT_EQ(reply.json["ok"], true);
      EXPECT_EQ(reply.json["user"]["username"], "admin");
      EXPECT_EQ(reply.json["user"]["role"], "owner");
      Client signed_in(service.port(), reply.json["token"]);
      EXPECT_EQ(signed_in.get("/api/users").status, 200);
    }
  }
}

TEST_F(AuthTest, TokensAreStoredHashedAndEndAtLogout) {
  ServiceProcess service(dir.path());
  std::string token = sign_in(service.port(), "admin", kOwnerPassword);
  ASSERT_EQ(token.size(), 64u);
  std::string other = sign_in(service.port(), "admin", kOwnerPassword);
  EXPECT_NE(token, other);

  // The database file never holds the token itself.
  sqlite3* db = nullptr;
  // Opens the service's database directly while it runs: two sign-ins leave two session rows, and
  // no stored value equals the raw token.
  ASSERT_EQ(sqlite3_open((dir.path() / "norvale.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT token_hash FROM sessions", -1, &st, nullptr);
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    EXPECT_NE(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), token);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(rows, 2);

  // Logging out ends only this session; the second token still works.
  Client client(service.port(), token);
  EXPECT_EQ(client.post("/api/auth/logout", Json::object()).json["ok"], true);
  Reply after = client.get("/api/users");
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(Client(service.port(), other).get("/api/users").status, 200);
}

TEST_F(AuthTest, AnExpiredTokenIsRefusedWithTokenExpired) {
  // Expiry is counted in whole seconds: a lifetime of 2 s leaves the first request at least
  // one second, however the sign-in falls within its second.
  ServiceProcess service(dir.path(), {{"NORVALE_TOKEN_TTL_SECONDS", "2"}});
  std::string token = sign_in(service.port(), "admin", kOwnerPassword);
  Client client(service.port(), token);
  ASSERT_EQ(client.get("/api/roles").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  Reply reply = client.get("/api/roles");
  EXPECT_EQ(reply.status, 401);
  // tokenExpired is set only here, which separates an expired token from an unknown or missing
  // one.
  EXPECT_EQ(reply.json["tokenExpired"], true);
  EXPECT_EQ(reply.json["error"], "登录已过期，请重新登录");
}

TEST_F(AuthTest, FirstStartWithoutTheSettingMakesAOneTimePasswordForAdmin) {
  std::string password;
  {
    // An empty owner password setting makes the first start write the password to a file readable
    // only by its owner. The password is at least 12 characters and is absent from the output,
    // which names only the file's path. No ".new" file is left behind. The block ends this process
    // before the second one starts.
    ServiceProcess service(dir.path(), {{"NORVALE_OWNER_PASSWORD", ""}});
    auto file = dir.path() / "first-owner-password.txt";
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    std::ifstream in(file);
    std::getline(in, password);
    EXPECT_GE(password.size(), 12u);
    // Only the file is named: the output of a service ends up in a log.
    EXPECT_EQ(service.output().find(password), std::string::npos);
    EXPECT_NE(service.output().find(file.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
    EXPECT_NE(sign_in(service.port(), "admin", password), "");
  }
  // A later start creates nothing and prints no password.
  ServiceProcess again(dir.path(), {{"NORVALE_OWNER_PASSWORD", "another-password"}});
  // The second start sets a different owner password, but the existing admin keeps the first one.
  EXPECT_EQ(again.output().find(password), std::string::npos);
  EXPECT_NE(sign_in(again.port(), "admin", password), "");
  EXPECT_EQ(sign_in(again.port(), "admin", "another-password"), "");
}

TEST_F(AuthTest, ChangingOnesOwnPasswordChecksTheCurrentOneAndEndsTheOtherSessions) {
  ServiceProcess service(dir.path());
  Client mine(service.port(), sign_in(service.port(), "admin", kOwnerPassword));
  Client other(service.port(), sign_in(service.port(), "admin", kOwnerPassword));
  struct Case {
    const char* current;
    const char* password;
    const char* error;
  };
  // Each refusal answers 200 with ok false and must leave the other session of the same account
  // working.
  const Case refused[] = {
      {"", "new-secret-1", "请输入当前密码和新密码"},
      {kOwnerPassword, "12345", "新密码至少 6 位"},
      {kOwnerPassword, "新密码六位", "新密码至少 6 位"},  // characters, not bytes
      {kOwnerPassword, kOwnerPassword, "新密码不能与当前密码相同"},
      {"not-the-password", "new-secret-1", "当前密码不正确"},
  };
  for (const auto& c : refused) {
    Reply reply =
        mine.post("/api/auth/password", {{"current", c.current}, {"password", c.password}});
    EXPECT_EQ(reply.status, 200) << c.error;
    EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << c.error;
  }
  EXPECT_EQ(other.get("/api/users").status, 200);
  // Without a token the change is refused with 401 before any field is checked.
  EXPECT_EQ(Client(service.port())
                .post("/api/auth/password", {{"current", kOwnerPassword}, {"password", "x-123456"}})
                .status,
            401);

  // A successful change keeps the session that made it, ends the other one and retires the old
  // password.
  Reply changed =
      mine.post("/api/auth/password", {{"current", kOwnerPassword}, {"password", "new-secret-1"}});
  EXPECT_EQ(changed.json, Json({{"ok", true}}));
  EXPECT_EQ(mine.get("/api/users").status, 200);
  EXPECT_EQ(other.get("/api/users").status, 401);
  EXPECT_EQ(sign_in(service.port(), "admin", kOwnerPassword), "");
  EXPECT_NE(sign_in(service.port(), "admin", "new-secret-1"), "");
}

TEST_F(AuthTest, TheGeneratedPasswordIsFlaggedAtSignInAndItsFileGoesOnceChanged) {
  const auto file = dir.path() / "first-owner-password.txt";
  // The login answer carries initialPassword while admin still has the password from the file.
  auto initial_flag = [](int port, const std::string& password) {
    Reply reply =
        Client(port).post("/api/auth/login", {{"username", "admin"}, {"password", password}});
    EXPECT_EQ(reply.json.value("ok", false), true);
    return reply.json.value("initialPassword", false);
  };
  std::string password;
  {
    ServiceProcess service(dir.path(), {{"NORVALE_OWNER_PASSWORD", ""}});
    std::ifstream in(file);
    std::getline(in, password);
    EXPECT_TRUE(initial_flag(service.port(), password));
    Client owner(service.port(), sign_in(service.port(), "admin", password));
    EXPECT_EQ(owner.post("/api/auth/password", {{"current", password}, {"password", "chosen-1"}})
                  .json["ok"],
              true);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(initial_flag(service.port(), "chosen-1"));
  }
  // A file left behind by a password changed some other way goes at the next start.
  {
    // The file is rewritten after that process has ended; the next start removes it without naming
    // it in the output.
    std::ofstream out(file);
    out << password << "\n";
  }
  ServiceProcess again(dir.path());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(again.output().find("first-owner-password"), std::string::npos);
}

}  // namespace
}  // namespace norvale::testing
