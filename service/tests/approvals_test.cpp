// Staff applications on the data service: who files, decides and deletes them, the applicant
// and reviewer the service records from the token, the hire's write-back after approval, the
// password hash only approvers read and no decided application keeps, and /sync/approvals.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// The hash is computed once from a fixed password, so payloads and expected records hold the same
// string.
const std::string kHash = password_hash("new-hire-pass");

// This is a hire payload that asks for a login account. Its passwordHash is the field that only
// approvers should see and that a decided application drops.
Json hire_payload() {
  return {{"name", "王五"},        {"code", "A009"},         {"post", "收银员"},
          {"dept", "前台"},        {"store", "s1"},          {"hireDate", "2026-10-08"},
          {"baseSalary", 4000},    {"phone", "13800000009"}, {"idCard", ""},
          {"emergency", ""},       {"createAccount", true},  {"username", "wangwu"},
          {"role", "cashier"},     {"passwordHash", kHash},  {"note", ""}};
}

// An application in the web UI's wire form; the client's own idea of who applied.
Json application(const std::string& id, const std::string& type = "入职",
                 const Json& payload = hire_payload()) {
  // The application is pending with empty decision fields. Its applicant and employeeName are
  // values the service is expected to replace with ones taken from the token.
  return {{"id", id},
          {"type", type},
          {"employeeId", ""},
          {"employeeName", "冒名者"},
          {"payload", payload},
          {"reason", ""},
          {"status", "待审批"},
          {"applicant", "someone_else"},
          {"submittedAt", "2026/10/1 10:00:00"},
          {"reviewer", ""},
          {"reviewedAt", ""},
          {"rejectReason", ""}};
}

// The reviewer written here is the client's claim; the tests expect the stored reviewer to be the
// deciding login instead.
void approve(Json& a) {
  a["status"] = "已通过";
  a["reviewer"] = "someone_else";
  a["reviewedAt"] = "2026/10/2 09:00:00";
}
void reject(Json& a) {
  a["status"] = "已驳回";
  a["reviewer"] = "someone_else";
  a["reviewedAt"] = "2026/10/2 09:00:00";
  a["rejectReason"] = "工号重复";
}

// This is the employeeName the tests expect the service to record for each filer.
std::string display_name(const std::string& user) {
  return user == "admin" ? "老板" : "名字" + user;
}

// Besides the owner there are four users: a manager, a cashier, an accountant, and a custom role
// holding only staff:approve.
class ApprovalsTest : public ServiceWithUsers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    add_user("manager1", "manager");
    add_user("cashier1", "cashier");
    add_user("accountant1", "accountant");
    add_user("approver1", custom_role("审批专员", {"staff:approve"}));
  }

  // As the owner reads it (an approver: the whole record).
  Json stored(const std::string& id) {
    // Any non-200 answer, a 404 for example, becomes null JSON, so a missing application reads as
    // is_null.
    Reply reply = owner.get("/api/approvals/" + id);
    return reply.status == 200 ? reply.json : Json();
  }

  // Files an application as the accountant and, when asked, decides it as the manager.
  Json file(const std::string& id, const std::function<void(Json&)>& decide = nullptr,
            const std::string& type = "入职") {
    // Files as the accountant. When a decide function is given, it then takes the stored copy,
    // applies the function and posts the result as the manager. It uses EXPECT, so the caller
    // still gets the stored record after a failure.
    Json a = application(id, type);
    EXPECT_EQ(as("accountant1").post("/api/approvals", a).json["ok"], true);
    if (decide) {
      a = stored(id);
      decide(a);
      Reply reply = as("manager1").post("/api/approvals", a);
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
    }
    return stored(id);
  }
};

// The accountant, the manager and the owner may file. The cashier may not, and neither may the
// approver, so staff:approve alone does not allow filing. A refused filing stores nothing.
TEST_F(ApprovalsTest, FilingNeedsTheRightToApplyAndRecordsWhoApplied) {
  struct Filer {
    const char* user;
    const char* error;
  };
  for (const Filer& f : {Filer{"accountant1", nullptr}, Filer{"manager1", nullptr},
                         Filer{"admin", nullptr}, Filer{"cashier1", "没有提交员工申请的权限"},
                         Filer{"approver1", "没有提交员工申请的权限"}}) {
    SCOPED_TRACE(f.user);
    const std::string id = std::string("ap_") + f.user;
    Reply reply = as(f.user).post("/api/approvals", application(id));
    if (f.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", f.error}})) << reply.body;
      EXPECT_EQ(owner.get("/api/approvals/" + id).status, 404);
      continue;
    }
    EXPECT_EQ(reply.json["ok"], true) << reply.body;
    // The stored record must equal what was sent except for applicant and employeeName, which come
    // from the token.
    Json expected = application(id);
    expected["applicant"] = f.user;  // the token's login, not what the client said
    expected["employeeName"] = display_name(f.user);
    EXPECT_EQ(stored(id), expected);
  }

  // A new application is pending and carries no decision.
  const std::pair<std::function<void(Json&)>, const char*> refusals[] = {
      {approve, "新申请的状态必须是「待审批」"},
      {reject, "新申请的状态必须是「待审批」"},
      {[](Json& a) { a["status"] = "通过"; }, "新申请的状态必须是「待审批」"},
      {[](Json& a) { a["reviewer"] = "manager1"; }, "审批结果只能由审批人填写"},
      {[](Json& a) { a["rejectReason"] = "不行"; }, "审批结果只能由审批人填写"},
      {[](Json& a) { a["payload"]["amount"] = "NaN"; }, "amount: 金额必须是数字"},
      {[](Json& a) { a["payload"]["amount"] = -5; }, "amount: 金额不能为负数"},
  };
  // Each change made to a fresh pending application must be refused with its own error and must
  // leave nothing stored. Decided states, decision fields and bad payload amounts are all covered.
  for (const auto& [change, error] : refusals) {
    Json a = application("ap_odd");
    change(a);
    SCOPED_TRACE(a.dump());
    Reply reply = owner.post("/api/approvals", a);
    EXPECT_EQ(reply.json["error"], error) << reply.body;
    EXPECT_EQ(owner.get("/api/approvals/ap_odd").status, 404);
  }
  // A PUT to an existing pending application with a status other than pending is refused with a
  // different error from the one a new POST gets.
  EXPECT_EQ(owner.put("/api/approvals/ap_admin", {{"status", "通过"}}).json["error"],
            "申请状态不正确");
  Json decided = application("ap_odd");
  approve(decided);
  // The cashier, holding neither right, sends a decided record; the refusal names the right to
  // file.
  EXPECT_EQ(as("cashier1").post("/api/approvals", decided).json["error"], "没有提交员工申请的权限");

  // A pending application may be replaced by a holder of staff:apply, who is then its applicant.
  Json edited = application("ap_accountant1");
  edited["payload"]["post"] = "网管";
  EXPECT_EQ(as("cashier1").post("/api/approvals", edited).json["error"], "没有提交员工申请的权限");
  EXPECT_EQ(stored("ap_accountant1")["payload"]["post"], "收银员");
  ASSERT_EQ(as("manager1").post("/api/approvals", edited).json["ok"], true);
  EXPECT_EQ(stored("ap_accountant1")["payload"]["post"], "网管");
  EXPECT_EQ(stored("ap_accountant1")["applicant"], "manager1");
}

TEST_F(ApprovalsTest, ADecisionIsMadeOnceByAnApproverAndOnlyTheWriteBackFollows) {
  // Deciding: staff:approve, nothing but the decision, the reviewer recorded from the token.
  const Json pending = file("ap_1");
  // Non-approvers are refused. The manager, an approver, is also refused when the decision alters
  // the payload or the type. After every attempt the stored record must be unchanged.
  struct Decision {
    const char* user;
    std::function<void(Json&)> change;
    const char* error;
  };
  const Decision decisions[] = {
      {"accountant1", approve, "没有审批员工申请的权限"},
      {"cashier1", reject, "没有审批员工申请的权限"},
      {"manager1",
       [](Json& a) {
         approve(a);
         a["payload"]["baseSalary"] = 9000;
       },
       "审批时不能修改申请内容"},
      {"manager1",
       [](Json& a) {
         approve(a);
         a["type"] = "调岗";
       },
       "审批时不能修改申请内容"},
  };
  for (const auto& d : decisions) {
    SCOPED_TRACE(d.user);
    Json a = pending;
    d.change(a);
    EXPECT_EQ(as(d.user).post("/api/approvals", a).json,
              Json({{"ok", false}, {"error", d.error}}));
    EXPECT_EQ(stored("ap_1"), pending);
  }
  // The approver also claims manager1 as applicant. The stored record keeps the accountant,
  // records approver1 as reviewer and loses passwordHash.
  Json approved = pending;
  approve(approved);
  approved["applicant"] = "manager1";  // the applicant stays as filed
  ASSERT_EQ(as("approver1").post("/api/approvals", approved).json["ok"], true);
  Json expected = pending;
  approve(expected);
  expected["reviewer"] = "approver1";
  expected["payload"].erase("passwordHash");  // a decided application keeps no password
  EXPECT_EQ(stored("ap_1"), expected);

  // Decided: nothing changes again but the hire's write-back.
  Json write_back = expected["payload"];
  write_back["employeeId"] = "e_new";
  write_back["generatedCode"] = "A009";
  struct Later {
    const char* user;
    const char* what;
    std::function<Reply(Client&)> send;
    const char* error;  // nullptr: accepted
  };
  auto changed = [&](const std::function<void(Json&)>& change) {
    Json a = stored("ap_1");
    change(a);
    return a;
  };
  // The steps run in order against the record left by the earlier ones. The accepted write-back by
  // the manager comes before the cashier's unchanged re-send and the repeated write-backs, which
  // then change nothing. Each refusal must use the error shown and leave the record as it was.
  const Later later[] = {
      {"admin", "re-decide", [&](Client& c) { return c.post("/api/approvals", changed(reject)); },
       "该申请已处理"},
      {"manager1", "back to pending",
       [&](Client& c) {
         return c.post("/api/approvals", changed([](Json& a) { a["status"] = "待审批"; }));
       },
       "该申请已处理"},
      {"manager1", "another payload field",
       [&](Client& c) {
         Json payload = write_back;
         payload["baseSalary"] = 9000;
         return c.put("/api/approvals/ap_1", {{"payload", payload}});
       },
       "该申请已处理"},
      {"manager1", "write-back with another reason",
       [&](Client& c) {
         return c.post("/api/approvals", changed([&](Json& a) {
                         a["payload"] = write_back;
                         a["reason"] = "补充";
                       }));
       },
       "该申请已处理"},
      {"accountant1", "write-back",
       [&](Client& c) { return c.put("/api/approvals/ap_1", {{"payload", write_back}}); },
       "没有审批员工申请的权限"},
      {"manager1", "write-back",
       [&](Client& c) { return c.put("/api/approvals/ap_1", {{"payload", write_back}}); },
       nullptr},
      {"cashier1", "re-send", [&](Client& c) { return c.post("/api/approvals", stored("ap_1")); },
       nullptr},
      {"manager1", "write-back again",
       [&](Client& c) {
         // The approver's copy still holds the hash: it is dropped, not a change.
         Json payload = write_back;
         payload["passwordHash"] = kHash;
         // The payload travels as JSON text and still holds the hash. It must count as equal to
         // the stored write-back.
         return c.put("/api/approvals/ap_1", {{"payload", payload.dump()}});
       },
       nullptr},
      {"manager1", "write-back through the wire form",
       [&](Client& c) {
         return c.post("/api/approvals", changed([&](Json& a) {
                         a["payload"] = write_back;
                         a["employeeId"] = "e_new";  // the wire form's copy of the payload's
                       }));
       },
       nullptr},
      {"manager1", "another employee at the top",
       [&](Client& c) {
         // Once a write-back has set employeeId, pointing the top-level field elsewhere is
         // refused.
         return c.post("/api/approvals", changed([](Json& a) { a["employeeId"] = "e_x"; }));
       },
       "该申请已处理"},
      {"manager1", "another employee",
       [&](Client& c) {
         Json payload = write_back;
         payload["employeeId"] = "e_other";
         return c.put("/api/approvals/ap_1", {{"payload", payload}});
       },
       "该申请已处理"},
  };
  for (const auto& l : later) {
    SCOPED_TRACE(std::string(l.user) + " " + l.what);
    const Json before = stored("ap_1");
    Client client = as(l.user);
    Reply reply = l.send(client);
    if (l.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", l.error}})) << reply.body;
      EXPECT_EQ(stored("ap_1"), before);
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
    }
  }
  // The final record is the approved one with the write-back payload and its employeeId copied to
  // the top level.
  expected["payload"] = write_back;
  expected["employeeId"] = "e_new";
  EXPECT_EQ(stored("ap_1"), expected);

  // The write-back is a hire's, after approval.
  struct Other {
    const char* id;
    std::function<void(Json&)> decide;
    const char* type;
  };
  // A write-back is refused on a rejected hire and on an approved application of another type,
  // with the same error other changes to a decided application get.
  for (const Other& o : {Other{"ap_rejected", reject, "入职"}, Other{"ap_leave", approve, "离职"}}) {
    SCOPED_TRACE(o.id);
    Json payload = file(o.id, o.decide, o.type)["payload"];
    payload["employeeId"] = "e_new";
    EXPECT_EQ(
        as("manager1").put(std::string("/api/approvals/") + o.id, {{"payload", payload}}).json["error"],
        "该申请已处理");
  }
}

TEST_F(ApprovalsTest, OnlyDecidedApplicationsAreDeletedAndOnlyByApprovers) {
  file("ap_pending");
  file("ap_approved", approve);
  file("ap_rejected", reject);
  struct Removal {
    const char* user;
    const char* id;
    const char* error;
  };
  // A pending application cannot be deleted, even by the owner. Non-approvers are refused.
  // Approvers delete decided ones, and deleting an id that does not exist succeeds for anyone.
  const Removal removals[] = {
      {"manager1", "ap_pending", "待审批的申请不能删除"},
      {"admin", "ap_pending", "待审批的申请不能删除"},
      {"accountant1", "ap_approved", "没有审批员工申请的权限"},
      {"cashier1", "ap_rejected", "没有审批员工申请的权限"},
      {"manager1", "ap_approved", nullptr},
      {"approver1", "ap_rejected", nullptr},
      {"cashier1", "ap_nobody", nullptr},  // nothing to delete
  };
  for (const auto& r : removals) {
    SCOPED_TRACE(std::string(r.user) + " " + r.id);
    const Json before = stored(r.id);
    Reply reply = as(r.user).del(std::string("/api/approvals/") + r.id);
    if (r.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", r.error}})) << reply.body;
      EXPECT_EQ(stored(r.id), before);
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
      EXPECT_TRUE(stored(r.id).is_null());
    }
  }
}

TEST_F(ApprovalsTest, ThePasswordHashIsForApproversAndGoneOnceDecided) {
  file("ap_hire");
  // Older clients kept the password in clear; a payload may arrive as JSON text.
  Json old = application("ap_old");
  Json payload = hire_payload();
  payload.erase("passwordHash");
  payload["password"] = "in-clear-1";
  old["payload"] = payload.dump();
  ASSERT_EQ(as("accountant1").post("/api/approvals", old).json["ok"], true);
  EXPECT_EQ(stored("ap_old")["payload"]["password"], "in-clear-1");  // stored as an object

  struct Reader {
    const char* user;
    bool reads;
    bool sees_secrets;
  };
  // The owner, the manager and the approver see the secret fields. The accountant reads
  // applications without them, and the cashier reads none: empty list and snapshot, and a refused
  // single read.
  for (const Reader& r : {Reader{"admin", true, true}, Reader{"manager1", true, true},
                          Reader{"approver1", true, true}, Reader{"accountant1", true, false},
                          Reader{"cashier1", false, false}}) {
    SCOPED_TRACE(r.user);
    Client client = as(r.user);
    Json list = client.get("/api/approvals").json;
    Json snapshot = client.get("/api/snapshot").json["data"]["approvals"];
    Reply one = client.get("/api/approvals/ap_hire");
    if (!r.reads) {
      EXPECT_EQ(list, Json::array());
      EXPECT_EQ(snapshot, Json::array());
      EXPECT_EQ(one.json, Json({{"ok", false}, {"error", "没有查看员工申请的权限"}}));
      continue;
    }
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(snapshot.size(), 2u);
    // These checks assume the hire is listed before the older application in both the list and the
    // snapshot.
    for (const Json& hire : {list[0], snapshot[0], one.json}) {
      EXPECT_EQ(hire["payload"]["name"], "王五");
      EXPECT_EQ(hire["payload"].contains("passwordHash"), r.sees_secrets);
    }
    for (const Json& older : {list[1], snapshot[1]}) {
      EXPECT_EQ(older["payload"].contains("password"), r.sees_secrets);
    }
  }

  // The applicant's own copy, read without the hash, changes the note and keeps the hash.
  Json copy = as("accountant1").get("/api/approvals/ap_hire").json;
  copy["payload"]["note"] = "周末可上班";
  ASSERT_EQ(as("accountant1").post("/api/approvals", copy).json["ok"], true);
  EXPECT_EQ(stored("ap_hire")["payload"]["passwordHash"], kHash);
  EXPECT_EQ(stored("ap_hire")["payload"]["note"], "周末可上班");
  // Sending it unchanged is no change either.
  EXPECT_EQ(as("accountant1").post("/api/approvals", copy).json["ok"], true);

  // Decided, neither is stored any more, whoever reads.
  for (const char* id : {"ap_hire", "ap_old"}) {
    Json a = stored(id);
    approve(a);
    ASSERT_EQ(as("manager1").post("/api/approvals", a).json["ok"], true) << id;
    Json decided = stored(id);
    EXPECT_FALSE(decided["payload"].contains("passwordHash")) << id;
    EXPECT_FALSE(decided["payload"].contains("password")) << id;
    EXPECT_EQ(decided["payload"]["username"], "wangwu") << id;
  }
  EXPECT_EQ(owner.get("/api/approvals").body.find("password"), std::string::npos);
}

TEST_F(ApprovalsTest, APushIsDecidedApplicationByApplication) {
  const Json pending = file("ap_pending");
  const Json approved = file("ap_approved", approve);
  file("ap_rejected", reject);
  // decided is the pending application approved, and redecided is the approved one flipped to
  // rejected.
  Json decided = pending, redecided = approved;
  approve(decided);
  reject(redecided);

  struct Push {
    const char* user;
    Json approvals, deleted;
    Json refused, blocked;
    int upserted, removed;
  };
  // The accountant's push upserts ap_new and the unchanged approved copy (2). It refuses the
  // decision on ap_pending and the record without an id, which shows up as null. Deleting
  // ap_rejected is blocked, and ap_nobody is neither counted nor blocked. The manager's push
  // applies the decision (1), refuses the re-decision, is blocked from deleting pending ap_new and
  // deletes ap_rejected (1).
  const Push pushes[] = {
      // The accountant files and re-sends, but decides and deletes nothing.
      {"accountant1",
       {application("ap_new"), decided, approved, {{"type", "报销"}}},
       {"ap_rejected", "ap_nobody"},
       {"ap_pending", nullptr},
       {"ap_rejected"},
       2,
       0},
      // The manager decides; a decided one stays as it is and a pending one is not deleted.
      {"manager1",
       {decided, redecided},
       {"ap_new", "ap_rejected"},
       {"ap_approved"},
       {"ap_new"},
       1,
       1},
  };
  for (const auto& p : pushes) {
    SCOPED_TRACE(p.user);
    Reply reply = as(p.user).post("/api/sync/approvals",
                                  {{"approvals", p.approvals}, {"deleted", p.deleted}});
    // A push answers 200 and ok even when parts are refused. The refused and blocked lists and the
    // two counts report each application.
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["ok"], true);
    EXPECT_EQ(reply.json["refused"], p.refused);
    EXPECT_EQ(reply.json["blocked"], p.blocked);
    EXPECT_EQ(reply.json["upserted"], p.upserted);
    EXPECT_EQ(reply.json["deleted"], p.removed);
  }
  EXPECT_EQ(stored("ap_new")["applicant"], "accountant1");
  EXPECT_EQ(stored("ap_pending")["status"], "已通过");
  EXPECT_EQ(stored("ap_pending")["reviewer"], "manager1");
  EXPECT_EQ(stored("ap_approved"), approved);
  EXPECT_TRUE(stored("ap_rejected").is_null());
}

}  // namespace
}  // namespace norvale::testing
