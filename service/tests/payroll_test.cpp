// Payslips on the data service: who reads them, who moves them from draft to paid and back
// (direct writes, deletions, month clearing, /sync/payslips), what a payslip must hold, and a
// month's payroll as a spreadsheet.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// A payslip in the web UI's wire form (flat amounts).
Json slip(const std::string& id) {
  // Every review, submission and payment field starts empty, so a case copies this slip and
  // changes only what it is about, and a failure points at that change.
  return {{"id", id},
          {"month", "2026-10"},
          {"employeeId", "e_1"},
          {"name", "张三"},
          {"post", "网管"},
          {"base", 4500},
          {"fullAttendance", 200},
          {"overtime", 150.5},
          {"deduction", 50},
          {"net", 4800.5},
          {"status", "草稿"},
          {"note", ""},
          {"submittedBy", ""},
          {"submittedAt", ""},
          {"reviewedBy", ""},
          {"reviewedAt", ""},
          {"rejectReason", ""},
          {"paidBy", ""},
          {"paidAt", ""},
          {"accountId", ""},
          {"financeRecordId", ""}};
}

// What the payroll screen's steps change.
void submit(Json& s) {
  s["status"] = "待审批";
  // This equals display_name("accountant1"), so the accountant1 submit case can expect its body
  // back unchanged, with nothing stamped.
  s["submittedBy"] = "名字accountant1";
  s["submittedAt"] = "2026/10/31 18:00:00";
  s["rejectReason"] = "";
}
void approve(Json& s) {
  s["status"] = "草稿";
  // reviewedBy is not the caller's name here; the approval cases expect the service to overwrite
  // it with the caller's display name, through the case's stamp field.
  s["reviewedBy"] = "随便谁";
  s["reviewedAt"] = "2026/11/1 09:00:00";
}
void reject(Json& s) {
  s["status"] = "已驳回";
  s["reviewedBy"] = "随便谁";
  s["reviewedAt"] = "2026/11/1 09:00:00";
  // rejectReason is part of the review, so a later plain edit may not rewrite it (the "rewrite the
  // rejection" case).
  s["rejectReason"] = "加班费不对";
}
void pay(Json& s) {
  s["status"] = "已发放";
  // Like reviewedBy in approve, paidBy is expected to be overwritten with the caller's display
  // name on the pay case.
  s["paidBy"] = "随便谁";
  s["paidAt"] = "2026/11/18 10:00:00";
  s["accountId"] = "company";
  s["financeRecordId"] = "fr_pay";
}
void revoke(Json& s) {
  s["status"] = "草稿";
  // The whole payment, review and submission trail is cleared; the "revoke keeping the review"
  // case shows that leaving reviewedBy in place is refused.
  for (const char* field : {"paidBy", "paidAt", "accountId", "financeRecordId", "reviewedBy",
                            "reviewedAt", "submittedBy", "submittedAt"}) {
    s[field] = "";
  }
}
void amounts(Json& s) {
  // overtime and net change together, giving the cases one ordinary edit that a review or a
  // payment must not carry along.
  s["overtime"] = 300;
  s["net"] = 4950;
}

// Nothing means no payslip is stored: store_at answers null and the case sends a fresh slip
// instead.
enum class At { Nothing, Draft, Pending, Approved, Rejected, Paid };

std::string display_name(const std::string& user) {
  // The name the tests expect in stamped fields, e.g. "manager1" gives "名字manager1" and "admin"
  // gives "老板".
  return user == "admin" ? "老板" : "名字" + user;
}

class PayrollTest : public ServiceWithUsers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    add_user("manager1", "manager");
    add_user("cashier1", "cashier");
    add_user("accountant1", "accountant");
    // approver1 holds only staff:approve and viewer1 only finance:view; the read and approval
    // cases hinge on these two narrow roles.
    add_user("approver1", custom_role("审批专员", {"staff:approve"}));
    add_user("viewer1", custom_role("看账", {"finance:view"}));
  }

  Json stored(const std::string& id) {
    // Reads as the owner, who is allowed to read every payslip; any non-200 answer becomes null,
    // which the tests take as "not stored".
    Reply reply = owner.get("/api/payslips/" + id);
    return reply.status == 200 ? reply.json : Json();
  }

  // Brings a payslip to `state` as the payroll screen does, as the owner (who holds both
  // staff:payroll and staff:approve); answers it as stored.
  Json store_at(Json s, At state) {
    if (state == At::Nothing) return Json();
    // Each step applies a change, posts as the owner and re-reads, so the next step starts from
    // what the service stored, including any names it filled in, not from the locally changed
    // copy.
    auto step = [&](const std::function<void(Json&)>& change) {
      change(s);
      Reply reply = owner.post("/api/payslips", s);
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
      s = stored(s["id"]);
    };
    // The empty first step creates the payslip unchanged, which is the Draft state.
    step([](Json&) {});
    if (state == At::Draft) return s;
    step(submit);
    if (state == At::Pending) return s;
    // Rejected branches off right after submission, so such a payslip never passes through
    // approval.
    if (state == At::Rejected) {
      step(reject);
      return s;
    }
    step(approve);
    if (state == At::Approved) return s;
    // Only Paid reaches this step, after approval.
    step(pay);
    return s;
  }
};

TEST_F(PayrollTest, OnlyPayrollApproversAndBookkeepersReadPayslips) {
  // One unpaid and one paid payslip, so each reader's count of 2 covers both ends of the flow.
  store_at(slip("slip_2026-10_e_1"), At::Draft);
  store_at(slip("slip_2026-10_e_2"), At::Paid);
  struct Reader {
    const char* user;
    bool reads;
  };
  for (const Reader& reader : {Reader{"admin", true}, Reader{"accountant1", true},
                               Reader{"manager1", true}, Reader{"approver1", true},
                               Reader{"viewer1", true}, Reader{"cashier1", false}}) {
    SCOPED_TRACE(reader.user);
    Client client = as(reader.user);
    Reply list = client.get("/api/payslips");
    // A refused reader gets no HTTP error: status 200 and an empty array.
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.json.size(), reader.reads ? 2u : 0u) << list.body;
    EXPECT_TRUE(list.json.is_array());
    Reply one = client.get("/api/payslips/slip_2026-10_e_1");
    EXPECT_EQ(one.status, 200);
    if (reader.reads) {
      EXPECT_EQ(one.json["name"], "张三");
    } else {
      // A single read by a refused user is also answered with status 200, carrying ok false and
      // the error.
      EXPECT_EQ(one.json, Json({{"ok", false}, {"error", "没有查看工资表的权限"}}));
    }
    Reply snapshot = client.get("/api/snapshot");
    // The snapshot filters payslips by the same rule as the list.
    EXPECT_EQ(snapshot.json["data"]["payslips"].size(), reader.reads ? 2u : 0u);
  }
}

TEST_F(PayrollTest, EachStepOfAPayslipNeedsItsOwnRight) {
  using Change = std::function<void(Json&)>;
  struct Case {
    At from;
    const char* user;
    const char* what;
    Change change;
    const char* error;         // nullptr: stored
    const char* stamp = nullptr;  // the field the service fills with the caller's name
  };
  const Change nothing = [](Json&) {};
  // Cases with five initialisers leave stamp null, so the stored payslip is expected to equal
  // exactly what was sent.
  const Case cases[] = {
      // Drafts and amounts: staff:payroll.
      {At::Nothing, "accountant1", "create", nothing, nullptr},
      {At::Nothing, "admin", "create", nothing, nullptr},
      {At::Nothing, "cashier1", "create", nothing, "没有编辑工资表的权限"},
      {At::Nothing, "manager1", "create", nothing, "没有编辑工资表的权限"},
      {At::Draft, "accountant1", "amounts", amounts, nullptr},
      {At::Draft, "manager1", "amounts", amounts, "没有编辑工资表的权限"},
      {At::Draft, "cashier1", "amounts", amounts, "没有编辑工资表的权限"},
      {At::Draft, "accountant1", "submit", submit, nullptr},
      {At::Draft, "manager1", "submit", submit, "没有编辑工资表的权限"},
      {At::Rejected, "accountant1", "amounts", amounts, nullptr},
      {At::Rejected, "accountant1", "submit", submit, nullptr},
      {At::Pending, "accountant1", "amounts", amounts, nullptr},
      {At::Approved, "accountant1", "submit", submit, nullptr},
      {At::Approved, "accountant1", "note", [](Json& s) { s["note"] = "月底补发"; }, nullptr},
      // The approval step: staff:approve, and nothing but the review.
      {At::Pending, "manager1", "approve", approve, nullptr, "reviewedBy"},
      {At::Pending, "approver1", "approve", approve, nullptr, "reviewedBy"},
      {At::Pending, "admin", "approve", approve, nullptr, "reviewedBy"},
      {At::Pending, "manager1", "reject", reject, nullptr, "reviewedBy"},
      {At::Pending, "accountant1", "approve", approve, "没有审批工资单的权限"},
      {At::Pending, "accountant1", "reject", reject, "没有审批工资单的权限"},
      {At::Pending, "cashier1", "approve", approve, "没有审批工资单的权限"},
      {At::Pending, "manager1", "approve with other amounts",
       [](Json& s) {
         // manager1 lacks staff:payroll and is refused for the edit; admin below holds both rights
         // and gets the review error instead, so an approval carrying other amounts fails either
         // way.
         approve(s);
         amounts(s);
       },
       "没有编辑工资表的权限"},
      {At::Pending, "admin", "approve with other amounts",
       [](Json& s) {
         approve(s);
         amounts(s);
       },
       "审批结果只能由审批人填写"},
      {At::Draft, "manager1", "approve a draft", approve, "没有编辑工资表的权限"},
      // Nobody writes a review outside the step.
      {At::Nothing, "accountant1", "create approved", approve, "审批结果只能由审批人填写"},
      {At::Draft, "accountant1", "approve own draft", approve, "审批结果只能由审批人填写"},
      {At::Pending, "accountant1", "approve in someone else's name",
       [](Json& s) {
         // Only status and reviewedBy change; accountant1, lacking staff:approve, gets the
         // approval-right error.
         s["status"] = "草稿";
         s["reviewedBy"] = "老板";
       },
       "没有审批工资单的权限"},
      {At::Pending, "accountant1", "approve in someone else's name with other amounts",
       [](Json& s) {
         // The same change admin was refused for above; accountant1 gets the review error here,
         // not the approval-right one.
         approve(s);
         amounts(s);
       },
       "审批结果只能由审批人填写"},
      {At::Rejected, "accountant1", "rewrite the rejection",
       [](Json& s) { s["rejectReason"] = "没问题"; }, "审批结果只能由审批人填写"},
      {At::Approved, "accountant1", "amounts", amounts,
       "已审批的工资单不能直接修改，请重新提交审批"},
      {At::Approved, "admin", "amounts", amounts, "已审批的工资单不能直接修改，请重新提交审批"},
      // Paying: staff:payroll, an approved payslip, nothing else changed.
      {At::Approved, "accountant1", "pay", pay, nullptr, "paidBy"},
      {At::Approved, "manager1", "pay", pay, "没有编辑工资表的权限"},
      {At::Draft, "accountant1", "pay", pay, "工资单需先审批通过才能发放"},
      {At::Pending, "accountant1", "pay", pay, "工资单需先审批通过才能发放"},
      {At::Rejected, "admin", "pay", pay, "工资单需先审批通过才能发放"},
      {At::Nothing, "admin", "pay", pay, "工资单需先审批通过才能发放"},
      {At::Approved, "accountant1", "pay other amounts",
       [](Json& s) {
         // A payment that also changes amounts gets its own error, not an editing-right one.
         pay(s);
         amounts(s);
       },
       "发放工资时不能修改工资单的其他内容"},
      // A paid payslip changes only by the revocation.
      {At::Paid, "accountant1", "revoke", revoke, nullptr},
      {At::Paid, "manager1", "revoke", revoke, "没有编辑工资表的权限"},
      {At::Paid, "accountant1", "amounts", amounts, "已发放的工资单不能修改"},
      {At::Paid, "admin", "note", [](Json& s) { s["note"] = "改"; }, "已发放的工资单不能修改"},
      {At::Paid, "admin", "back to approved",
       [](Json& s) {
         // Clearing just paidBy while the other payment fields stay still counts as modifying a
         // paid payslip.
         s["status"] = "草稿";
         s["paidBy"] = "";
       },
       "已发放的工资单不能修改"},
      {At::Paid, "accountant1", "revoke with other amounts",
       [](Json& s) {
         // A revocation may not carry other changes; with amounts it is refused as a change to a
         // paid payslip.
         revoke(s);
         amounts(s);
       },
       "已发放的工资单不能修改"},
      {At::Paid, "accountant1", "revoke keeping the review",
       [](Json& s) {
         // Keeps the stored reviewer across the revocation, so the review trail is not fully
         // cleared.
         const Json review = s["reviewedBy"];
         revoke(s);
         s["reviewedBy"] = review;
       },
       "已发放的工资单不能修改"},
      // Sending what is stored needs no right.
      {At::Paid, "cashier1", "re-send", nothing, nullptr},
      {At::Approved, "manager1", "re-send", nothing, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh id per case keeps every case on its own payslip, unaffected by earlier cases.
    const std::string id = "slip_2026-10_e_" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.user) + " " + c.what + " #" + std::to_string(n));
    // before is null for At::Nothing; on refusal the check below then expects nothing stored at
    // all.
    const Json before = store_at(slip(id), c.from);
    Json sent = before.is_null() ? slip(id) : before;
    c.change(sent);
    Reply reply = as(c.user).post("/api/payslips", sent);
    // Permission and validation refusals all arrive as HTTP 200 with ok false.
    EXPECT_EQ(reply.status, 200);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
      // A refused write must leave the stored payslip exactly as it was, or absent.
      EXPECT_EQ(stored(id), before);
      continue;
    }
    EXPECT_EQ(reply.json["ok"], true) << reply.body;
    // Accepted writes are stored as sent except the stamp field, e.g. manager1 approving expects
    // reviewedBy "名字manager1" in place of "随便谁".
    Json expected = sent;
    if (c.stamp) expected[c.stamp] = display_name(c.user);
    EXPECT_EQ(stored(id), expected);
  }
}

TEST_F(PayrollTest, PaidPayslipsStayWhenDeletedOneByOneOrByMonth) {
  store_at(slip("slip_draft"), At::Draft);
  store_at(slip("slip_pending"), At::Pending);
  store_at(slip("slip_approved"), At::Approved);
  store_at(slip("slip_rejected"), At::Rejected);
  const Json paid = store_at(slip("slip_paid"), At::Paid);
  Json other_month = slip("slip_other");
  other_month["month"] = "2026-09";
  // Six payslips in all: five in 2026-10, one per state, and a draft in 2026-09 that month
  // clearing must not touch.
  store_at(other_month, At::Draft);

  struct Removal {
    const char* user;
    const char* id;
    const char* error;
  };
  // Deleting an id that was never stored answers ok even for cashier1, who holds no editing right.
  for (const Removal& r : {Removal{"cashier1", "slip_draft", "没有编辑工资表的权限"},
                           Removal{"manager1", "slip_draft", "没有编辑工资表的权限"},
                           Removal{"admin", "slip_paid", "已发放的工资单不能修改"},
                           Removal{"accountant1", "slip_paid", "已发放的工资单不能修改"},
                           Removal{"cashier1", "slip_nobody", nullptr}}) {
    SCOPED_TRACE(std::string(r.user) + " " + r.id);
    Reply reply = as(r.user).del(std::string("/api/payslips/") + r.id);
    if (r.error) {
      EXPECT_EQ(reply.json["error"], r.error) << reply.body;
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
    }
  }
  // The two refused deletions of the draft left it in place.
  EXPECT_EQ(stored("slip_draft")["status"], "草稿");
  // Nor through a change of fields.
  EXPECT_EQ(owner.put("/api/payslips/slip_paid", {{"base", 9999}}).json["error"],
            "已发放的工资单不能修改");
  // The paid payslip is byte-for-byte what it was before the refused deletions and PUT.
  EXPECT_EQ(stored("slip_paid"), paid);

  // A month is cleared all or nothing, by staff:payroll only, and never of its paid payslips.
  Reply refused = as("manager1").del("/api/payslips/month/2026-10");
  EXPECT_EQ(refused.json, Json({{"ok", false}, {"error", "没有编辑工资表的权限"}}));
  // The refused clearing removed nothing; all six payslips remain.
  EXPECT_EQ(owner.get("/api/payslips").json.size(), 6u);
  Reply cleared = as("accountant1").del("/api/payslips/month/2026-10");
  EXPECT_EQ(cleared.json["ok"], true) << cleared.body;
  // The four unpaid 2026-10 payslips go: draft, pending, approved and rejected.
  EXPECT_EQ(cleared.json["deleted"], 4);
  std::set<std::string> left;
  for (const auto& s : owner.get("/api/payslips").json) left.insert(s["id"].get<std::string>());
  EXPECT_EQ(left, (std::set<std::string>{"slip_paid", "slip_other"}));
  EXPECT_EQ(stored("slip_paid"), paid);
  // Clearing a month that holds only paid payslips removes nothing and needs no right.
  Reply nothing = as("cashier1").del("/api/payslips/month/2026-10");
  EXPECT_EQ(nothing.json["ok"], true);
  EXPECT_EQ(nothing.json["deleted"], 0);
  // The deletion of a revoked payslip is fine again.
  Json revoked = paid;
  // Revokes the stored paid copy, so only the fields a revocation may change differ.
  revoke(revoked);
  ASSERT_EQ(as("accountant1").post("/api/payslips", revoked).json["ok"], true);
  EXPECT_EQ(as("accountant1").del("/api/payslips/slip_paid").json["ok"], true);
  EXPECT_TRUE(stored("slip_paid").is_null());
}

TEST_F(PayrollTest, APushIsDecidedPayslipByPayslip) {
  const Json draft = store_at(slip("slip_draft"), At::Draft);
  const Json draft2 = store_at(slip("slip_draft2"), At::Draft);
  const Json pending = store_at(slip("slip_pending"), At::Pending);
  const Json pending2 = store_at(slip("slip_pending2"), At::Pending);
  const Json paid = store_at(slip("slip_paid"), At::Paid);
  // slip_gone exists only to be deleted by the accountant's push.
  store_at(slip("slip_gone"), At::Draft);

  // Each copy starts from a stored state, so any refusal below is caused by the one change applied
  // to it.
  Json edited = draft, forged = draft2, reopened = paid, approved = pending, changed = pending2;
  amounts(edited);
  approve(forged);
  // reopened is revoked and then given other amounts, which a paid payslip may not carry.
  revoke(reopened);
  amounts(reopened);
  approve(approved);
  approve(changed);
  amounts(changed);
  struct Push {
    const char* user;
    Json payslips, deleted;
    Json refused, blocked;
    // refused lists turned-down payslip ids in push order (null for the one without id), blocked
    // the turned-down deletions; upserted and removed count what was stored and deleted.
    int upserted, removed;
  };
  const Push pushes[] = {
      // The payroll clerk: edits and new payslips go through; a self-approval, a paid payslip
      // reopened with other amounts, a payslip without id and the paid one's deletion do not.
      {"accountant1",
       {slip("slip_new"), edited, forged, reopened, paid, {{"month", "2026-10"}}},
       {"slip_gone", "slip_paid", "slip_nobody"},
       {"slip_draft2", "slip_paid", nullptr},
       {"slip_paid"},
       3,
       1},
      // The store manager: the approval step only.
      {"manager1", {approved, changed}, {"slip_new"}, {"slip_pending2"}, {"slip_new"}, 1, 0},
  };
  for (const auto& p : pushes) {
    SCOPED_TRACE(p.user);
    Reply reply =
        as(p.user).post("/api/sync/payslips", {{"payslips", p.payslips}, {"deleted", p.deleted}});
    // ASSERT stops here so the field checks do not run on a failed reply.
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["ok"], true);
    EXPECT_EQ(reply.json["refused"], p.refused);
    EXPECT_EQ(reply.json["blocked"], p.blocked);
    EXPECT_EQ(reply.json["upserted"], p.upserted);
    EXPECT_EQ(reply.json["deleted"], p.removed);
  }
  EXPECT_EQ(stored("slip_new")["status"], "草稿");
  // The draft edit went through despite other payslips in the same push being refused.
  EXPECT_EQ(stored("slip_draft"), edited);
  EXPECT_EQ(stored("slip_draft2"), draft2);
  EXPECT_TRUE(stored("slip_gone").is_null());
  // The paid payslip was neither reopened nor deleted.
  EXPECT_EQ(stored("slip_paid"), paid);
  Json decided = approved;
  // The service stamped the approving manager's display name over the sent reviewer.
  decided["reviewedBy"] = "名字manager1";
  EXPECT_EQ(stored("slip_pending"), decided);
  // The refused approval with other amounts left pending2 as stored.
  EXPECT_EQ(stored("slip_pending2"), pending2);
}

TEST_F(PayrollTest, APayslipHoldsAmountsAndAMonthThatMakeSense) {
  struct Case {
    Json fields;
    const char* error;
  };
  // Each case's fields replace keys of an otherwise valid slip, so the named field alone decides
  // the outcome.
  const Case cases[] = {
      {{{"status", "发放"}}, "工资单状态不正确"},
      {{{"status", 1}}, "工资单状态不正确"},
      {{{"month", "2026-9"}}, "月份格式不正确"},
      {{{"month", "2026-13"}}, "月份格式不正确"},
      {{{"month", 202610}}, "月份格式不正确"},
      {{{"net", 12.345}}, "net: 金额最多两位小数"},
      {{{"net", -1}}, "net: 金额不能为负数"},
      {{{"net", "4800"}}, "net: 金额必须是数字"},
      {{{"base", "4500"}}, "base: 金额必须是数字"},
      {{{"overtime", 1e308}}, "overtime: 金额超出范围"},
      {{{"amounts", {{"fullAttendance", "NaN"}}}}, "fullAttendance: 金额必须是数字"},
      {{{"deduction", -20}}, nullptr},  // amounts may be negative (a correction)
      {{{"net", 0}}, nullptr},
      {{{"net", 0.1}}, nullptr},
      {{{"status", nullptr}, {"month", nullptr}}, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    const std::string id = "slip_" + std::to_string(++n);
    Json record = slip(id);
    record.update(c.fields);
    Reply created = as("accountant1").post("/api/payslips", record);
    EXPECT_EQ(created.json["ok"], c.error == nullptr) << created.body;
    if (c.error) {
      EXPECT_EQ(created.json["error"], c.error);
      // A rejected create stores nothing under the id.
      EXPECT_TRUE(stored(id).is_null());
      // The same through a change of fields and in a push (refused alone).
      store_at(slip(id), At::Draft);
      Json change = c.fields;
      EXPECT_EQ(as("accountant1").put("/api/payslips/" + id, change).json["error"], c.error);
      Reply pushed = as("accountant1")
                         .post("/api/sync/payslips",
                               {{"payslips", {record, slip(id + "_ok")}}, {"deleted", Json::array()}});
      EXPECT_EQ(pushed.json["refused"], Json({id}));
      EXPECT_EQ(pushed.json["upserted"], 1);
    }
  }
}

// ---- a month's payroll as a spreadsheet ----

std::vector<std::string> sheet_names(const std::filesystem::path& file) {
  // Collects the name attribute of each sheet element in workbook order, which is the order of the
  // sheets.
  std::vector<std::string> names;
  const std::string workbook = zip_member(file, "xl/workbook.xml");
  const std::regex sheet(R"re(<sheet name="([^"]*)")re");
  for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheet);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

TEST_F(PayrollTest, AMonthsPayrollExportsToASpreadsheetWithOneSlipPerPerson) {
  struct Person {
    const char* id;
    const char* code;
    const char* name;
  };
  // e_1 and e_2 share a name, and e_3's name holds characters that sheet names may not contain.
  for (const Person& p : {Person{"e_1", "A001", "张三"}, Person{"e_2", "A002", "张三"},
                          Person{"e_3", "A003", "李/四:[x]*?"}}) {
    ASSERT_EQ(owner.post("/api/employees", {{"id", p.id}, {"code", p.code}, {"name", p.name}})
                  .json["ok"],
              true);
  }
  struct Line {
    const char* employee;
    const char* name;
    double base, full, overtime, deduction, net;
    At state;
  };
  const std::string long_name = "阿尔卑斯山脚下的一位名字特别特别长的收银员同事甲乙丙丁戊己庚辛";
  // e_9 and e_8 have no employee record; the long name exceeds a sheet name's length limit.
  const Line lines[] = {
      {"e_1", "张三", 3000.1, 0, 0, 0, 3000.1, At::Paid},
      {"e_2", "张三", 2500.2, 100, 20.5, 120.5, 2500.2, At::Approved},
      {"e_3", "李/四:[x]*?", 1800.7, 0, 0, 0, 1800.7, At::Pending},
      {"e_9", "张三", 0.1, 0, 0, 0.3, 0, At::Rejected},  // no longer in the archive
      {"e_8", long_name.c_str(), 1000, 0, 0, 0, 1000, At::Draft},
  };
  for (const Line& l : lines) {
    Json s = slip(std::string("slip_2028-02_") + l.employee);
    s.update({{"month", "2028-02"},
              {"employeeId", l.employee},
              {"name", l.name},
              {"base", l.base},
              {"fullAttendance", l.full},
              {"overtime", l.overtime},
              {"deduction", l.deduction},
              {"net", l.net}});
    // Each line goes to its own state, so the status column shows all five.
    store_at(s, l.state);
  }
  // A payslip in another month must not appear in the export.
  store_at(slip("slip_2026-10_e_1"), At::Draft);  // another month

  std::string token = sign_in(service->port(), "accountant1", "user-pass");
  // The month is asked as 2028-2; the filename and the slip's month field show it as 2028-02.
  Download file = download(service->port(), token, "/api/export/payroll.xlsx?month=2028-2");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.type, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(file.disposition,
            "attachment; filename=\"payroll.xlsx\"; filename*=UTF-8''"
            "%E5%B7%A5%E8%B5%84%E8%A1%A8_2028-02.xlsx");
  TempDir out;
  auto path = out.path() / "payroll.xlsx";
  std::ofstream(path, std::ios::binary) << file.body;

  // Sheet names: valid (at most 31 characters, none of []:*?/\) and unique.
  const std::string long_sheet = "工资条-" + std::string(long_name, 0, 27 * 3);
  // e_2 repeats e_1's name and gets its code; e_9 has no code to add and gets a counter; e_3's
  // forbidden characters become underscores.
  EXPECT_EQ(sheet_names(path),
            (std::vector<std::string>{"工资表", "工资条-张三", "工资条-张三(A002)",
                                      "工资条-李_四__x___", "工资条-张三(2)", long_sheet}));

  // The table: title, headers, a row per payslip in the order stored, the sums in fen.
  auto table = sheet_cells(path, 1);
  EXPECT_EQ(table["A1"], "工资表 2028 年 2 月");
  const std::vector<std::string> headers = {"姓名", "岗位", "基本工资", "全勤奖", "加班费",
                                            "扣款", "实发", "备注", "状态"};
  for (size_t c = 0; c < headers.size(); ++c) {
    EXPECT_EQ(table[std::string(1, static_cast<char>('A' + c)) + "2"], headers[c]);
  }
  const std::vector<std::vector<std::string>> rows = {
      {"张三", "3000.1", "3000.1", "已发放"},
      {"张三", "2500.2", "2500.2", "已审批"},
      {"李/四:[x]*?", "1800.7", "1800.7", "待审批"},
      {"张三", "0.1", "0", "已驳回"},  // net 0 stored: computed, never below 0
      {long_name, "1000", "1000", "草稿"},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    // Payslip rows start at 3, below title and headers.
    const std::string n = std::to_string(r + 3);
    EXPECT_EQ(table["A" + n], rows[r][0]) << n;
    EXPECT_EQ(table["C" + n], rows[r][1]) << n;
    EXPECT_EQ(table["G" + n], rows[r][2]) << n;
    EXPECT_EQ(table["I" + n], rows[r][3]) << n;
  }
  EXPECT_EQ(table["D4"], "100");
  EXPECT_EQ(table["E4"], "20.5");
  EXPECT_EQ(table["F4"], "120.5");
  EXPECT_EQ(table["A8"], "合计");
  EXPECT_EQ(table["B8"], "5 人");
  EXPECT_EQ(table["C8"], "8301.1");  // 3000.10 + 2500.20 + 1800.70 + 0.10 + 1000
  // 120.5 + 0.3.
  EXPECT_EQ(table["F8"], "120.8");
  EXPECT_EQ(table["G8"], "8301");  // 3000.10 + 2500.20 + 1800.70 + 0 + 1000
  // Nothing is written below the sum row.
  EXPECT_EQ(table.count("A9"), 0u);

  // A slip: label and value rows, the net pay last.
  auto second = sheet_cells(path, 3);
  EXPECT_EQ(second["A1"], "张三 2028 年 2 月工资条");
  const std::map<std::string, std::string> slip_cells = {
      {"A3", "姓名"},   {"B3", "张三"},   {"A4", "工号"},     {"B4", "A002"},
      {"A6", "月份"},   {"B6", "2028-02"}, {"A7", "基本工资"}, {"B7", "2500.2"},
      {"A8", "全勤奖"}, {"B8", "100"},     {"A9", "加班费"},   {"B9", "20.5"},
      {"A10", "扣款"},  {"B10", "120.5"},  {"A12", "状态"},    {"B12", "已审批"},
      {"A13", "实发"},  {"B13", "2500.2"}};
  // Rows 5 and 11 are not checked; the rest pair a label in A with its value in B.
  for (const auto& [cell, value] : slip_cells) EXPECT_EQ(second[cell], value) << cell;

  struct Refusal {
    std::string user, month;
    int status;
    const char* error;
  };
  const Refusal refusals[] = {
      {"accountant1", "2028-13", 400, "月份格式不正确"},
      {"accountant1", "", 400, "月份格式不正确"},
      {"accountant1", "2028-02-01", 400, "月份格式不正确"},
      {"manager1", "2028-02", 403, "没有查看工资表的权限"},
      {"cashier1", "2028-02", 403, "没有查看工资表的权限"},
      {"viewer1", "2028-02", 403, "没有查看工资表的权限"},
  };
  for (const auto& r : refusals) {
    Download answer = download(service->port(), sign_in(service->port(), r.user, "user-pass"),
                               "/api/export/payroll.xlsx?month=" + r.month);
    EXPECT_EQ(answer.status, r.status) << r.user << " " << r.month;
    // Parsing without exceptions turns a non-JSON body into a failed comparison instead of an
    // aborted test.
    Json json = Json::parse(answer.body, nullptr, false);
    EXPECT_EQ(json, Json({{"ok", false}, {"error", r.error}})) << answer.body;
  }
}

}  // namespace
}  // namespace norvale::testing
