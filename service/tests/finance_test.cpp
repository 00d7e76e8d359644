// The finance ledger on the data service: who may book what (direct writes and /sync/finance),
// what a record must hold, the money accounts' default account, the operation log, the list
// for readers without the right, and the .xlsx export.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// What each module books, and a record nobody but a bookkeeper may write.
const std::map<std::string, Json> kRecords = {
    {"electric",
     {{"date", "2026-03-02"},
      {"kind", "expense"},
      {"category", "固定运营"},
      {"item", "电费"},
      {"amount", 320.5},
      {"account", "company"},
      {"note", "电费单 EL-20260302-01"}}},
    {"payroll",
     {{"date", "2026-03-10"},
      {"kind", "expense"},
      {"category", "人力成本"},
      {"item", "员工工资"},
      {"amount", 4500},
      {"account", "company"},
      {"note", "2026-02 · 张三"}}},
    {"reimburse",
     {{"date", "2026-03-11"},
      {"kind", "expense"},
      {"category", "资金往来"},
      {"item", "报销"},
      {"amount", 88},
      {"account", "company"},
      {"note", "报销 · 李四 · 打车"}}},
    {"income",
     {{"date", "2026-03-12"},
      {"kind", "income"},
      {"item", "网费收入"},
      {"amount", 1200},
      {"account", "company"}}},
    {"water",  // the electricity module's category, but not its item
     {{"date", "2026-03-12"},
      {"kind", "expense"},
      {"category", "固定运营"},
      {"item", "水费"},
      {"amount", 60},
      {"account", "company"}}},
};

// Role pairs a username with the kRecords kinds it may write; every expectation in the booking and
// sync tests is computed from may_book, so a new user needs both a row in kRoles and, unless it is
// admin, an add_user call in SetUp.
struct Role {
  std::string user;                // username ("admin" for the owner)
  std::set<std::string> may_book;  // kinds of kRecords this user may write
};

// Admin may book all five kinds, cashier1 none, and each module user only its own kind; elec1 may
// not book "water" even though it shares the electric category, so the service must check the item
// and not just the category.
const std::vector<Role> kRoles = {
    {"admin", {"electric", "payroll", "reimburse", "income", "water"}},
    {"cashier1", {}},
    {"elec1", {"electric"}},
    {"payroll1", {"payroll"}},
    {"approver1", {"reimburse"}},
};

// at() throws std::out_of_range for an unknown kind; the copy is returned, so callers may change
// it freely, and an empty id still sets "id" to "" rather than leaving it out.
Json record_of(const std::string& kind, const std::string& id) {
  Json record = kRecords.at(kind);
  record["id"] = id;
  return record;
}

// Non-string ids are dumped, so a numeric id 42 becomes "42" and a missing id reported as null
// becomes "null"; as a set, the comparison ignores the order and duplicates of the service's
// refused and blocked lists.
std::set<std::string> id_set(const Json& list) {
  std::set<std::string> out;
  for (const auto& value : list)
    out.insert(value.is_string() ? value.get<std::string>() : value.dump());
  return out;
}

class FinanceTest : public ServiceWithUsers {
 protected:
  // ASSERT_NO_FATAL_FAILURE ends SetUp if start() failed, so add_user never runs without a
  // service; the fixed ids (u_cash, u_elec, u_pay, u_appr) are what the log test expects in
  // userId.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    add_user("cashier1", "cashier", {.id = "u_cash"});
    add_user("elec1", custom_role("电费专员", {"electric:view", "electric:pay"}), {.id = "u_elec"});
    add_user("payroll1", custom_role("工资专员", {"staff:view", "staff:payroll"}), {.id = "u_pay"});
    add_user("approver1", custom_role("审批专员", {"staff:view", "staff:approve"}),
             {.id = "u_appr"});
  }

  // Reads through the owner's client so the tested user's read rights don't matter; any non-200
  // reply yields a null Json, so is_null means not stored and is_object means stored.
  Json stored(const std::string& id) {
    Reply reply = owner.get("/api/finance/" + id);
    return reply.status == 200 ? reply.json : Json();
  }
};

TEST_F(FinanceTest, DirectWritesFollowWhatEachUsersModuleBooks) {
  for (const auto& role : kRoles) {
    Client client = as(role.user);
    for (const auto& [kind, _] : kRecords) {
      // Each id is unique per user and kind, so every post creates a fresh record and the later
      // check sees only this attempt.
      std::string id = "fr_" + role.user + "_" + kind;
      // The body's operatorId names the owner: the token decides.
      Json body = record_of(kind, id);
      // The body claims to be from the owner; the expectations still follow the caller's may_book,
      // so the service must take the operator from the token.
      body["operatorId"] = "u_admin";
      Reply reply = client.post("/api/finance", body);
      bool allowed = role.may_book.count(kind) > 0;
      // Refusals come back as HTTP 200 with ok false, not as an HTTP error status.
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.json["ok"], allowed) << role.user << " " << kind << ": " << reply.body;
      if (!allowed) {
        EXPECT_EQ(reply.json["error"], "没有记账 / 改账的权限");
      }
      // A refused post must leave nothing stored, and an allowed one must be readable right away.
      EXPECT_EQ(stored(id).is_object(), allowed) << role.user << " " << kind;
    }
  }

  // A stored income record can be neither replaced nor changed nor deleted by a module user,
  // not even into or by way of a record of their own module.
  const std::map<std::string, std::string> own_kind = {
      {"elec1", "electric"}, {"payroll1", "payroll"}, {"approver1", "reimburse"}};
  // The owner books the income record, and its stored form is kept to prove each failed attempt
  // below left it untouched, field for field.
  ASSERT_EQ(owner.post("/api/finance", record_of("income", "fr_till")).json["ok"], true);
  const Json till = stored("fr_till");
  for (const auto& [user, kind] : own_kind) {
    Client client = as(user);
    // The user's own kind under the income record's id: a POST that would replace the income
    // record with a record they could otherwise book.
    Json own = record_of(kind, "fr_till");
    Json patch = own;
    // PUT takes its target from the path, so the patch carries no id.
    patch.erase("id");
    EXPECT_EQ(client.post("/api/finance", own).json["ok"], false) << user;
    EXPECT_EQ(client.put("/api/finance/fr_till", patch).json["ok"], false) << user;
    EXPECT_EQ(client.del("/api/finance/fr_till").json["ok"], false) << user;
    EXPECT_EQ(stored("fr_till"), till) << user;

    // Their own record: changing the amount is fine, turning it into income is not, and they
    // may delete it.
    std::string mine = "fr_" + user + "_" + kind;
    // 99.9 has two decimals, so it passes the amount check, and only the amount changes.
    EXPECT_EQ(client.put("/api/finance/" + mine, {{"amount", 99.9}}).json["ok"], true) << user;
    EXPECT_EQ(stored(mine)["amount"], 99.9);
    // The change is refused because the result would be income, and the stored kind stays
    // "expense".
    Reply turned = client.put("/api/finance/" + mine, {{"kind", "income"}, {"item", "网费收入"}});
    EXPECT_EQ(turned.json["ok"], false) << user;
    EXPECT_EQ(stored(mine)["kind"], "expense");
    EXPECT_EQ(client.del("/api/finance/" + mine).json["ok"], true) << user;
    EXPECT_TRUE(stored(mine).is_null()) << user;
  }
}

TEST_F(FinanceTest, SyncAppliesWhatPassesAndReportsTheRest) {
  for (const auto& role : kRoles) {
    // For each user: a stored income record and a stored record of the user's own module.
    std::string own = role.may_book.empty() ? "electric" : *role.may_book.begin();
    if (role.user == "admin") own = "payroll";
    const std::string income_id = "fr_s_" + role.user + "_income";
    const std::string own_id = "fr_s_" + role.user + "_own";
    // The owner stores both records first, so every user's push has an existing record to replace
    // and two existing records to delete, whatever that user may book.
    ASSERT_EQ(owner.post("/api/finance", record_of("income", income_id)).json["ok"], true);
    ASSERT_EQ(owner.post("/api/finance", record_of(own, own_id)).json["ok"], true);

    Json records = Json::array();
    std::set<std::string> expected_refused;
    int expected_upserted = 0;
    // One record of each kind per user: for elec1 that gives 1 expected upsert (electric) and 4
    // refused ids.
    for (const auto& [kind, _] : kRecords) {
      std::string id = "fr_sync_" + role.user + "_" + kind;
      records.push_back(record_of(kind, id));
      if (role.may_book.count(kind)) {
        ++expected_upserted;
      } else {
        expected_refused.insert(id);
      }
    }
    // Replacing the stored income with a record of one's own module.
    records.push_back(record_of(own, income_id));
    bool bookkeeper = role.user == "admin";
    if (bookkeeper) {
      ++expected_upserted;
    } else {
      expected_refused.insert(income_id);
    }
    std::set<std::string> expected_blocked;
    int expected_deleted = 0;
    // Deleting income_id needs the bookkeeper, and deleting own_id needs the right to book its
    // kind; elec1 deletes 1 and is blocked on income_id, cashier1 is blocked on both (own is
    // electric), and admin deletes 2.
    for (const auto& [id, allowed] :
         {std::pair{income_id, bookkeeper}, std::pair{own_id, role.may_book.count(own) > 0}}) {
      if (allowed) {
        ++expected_deleted;
      } else {
        expected_blocked.insert(id);
      }
    }
    Json before_income = stored(income_id);

    Reply reply = as(role.user).post(
        "/api/sync/finance", {{"records", records}, {"deleted", {income_id, own_id, "fr_none"}}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    // ok stays true when items are refused or blocked: the push applies what passes and lists the
    // rest.
    EXPECT_EQ(reply.json["ok"], true) << role.user;
    EXPECT_EQ(reply.json["upserted"], expected_upserted) << role.user;
    EXPECT_EQ(reply.json["deleted"], expected_deleted) << role.user;
    EXPECT_EQ(id_set(reply.json["refused"]), expected_refused) << role.user;
    EXPECT_EQ(id_set(reply.json["blocked"]), expected_blocked) << role.user;

    // Each sync record must exist exactly when the user may book its kind.
    for (const auto& [kind, _] : kRecords) {
      EXPECT_EQ(stored("fr_sync_" + role.user + "_" + kind).is_object(),
                role.may_book.count(kind) > 0)
          << role.user << " " << kind;
    }
    // A non-bookkeeper's replacement and deletion of the income record both failed, so it must
    // equal the copy taken before the push.
    if (!bookkeeper) {
      EXPECT_EQ(stored(income_id), before_income) << role.user;
    }
    // For admin the income record is first replaced and then deleted in the same push and ends
    // absent, so deletions are applied after the records.
    if (bookkeeper) {
      EXPECT_TRUE(stored(income_id).is_null());
    }
  }
}

TEST_F(FinanceTest, InvalidEntriesAreRefusedAndTheValidRestIsCommitted) {
  // The valid income record with an empty id, from which every entry is built.
  Json good = record_of("income", "");
  // Copies good, sets the id, then applies changes, where a null value removes that key;
  // with("no_id", {{"id", nullptr}}) therefore first sets the id and then erases it.
  auto with = [&](const std::string& id, const Json& changes) {
    Json record = good;
    record["id"] = id;
    for (auto& [key, value] : changes.items()) {
      if (value.is_null()) {
        record.erase(key);
      } else {
        record[key] = value;
      }
    }
    return record;
  };
  struct Entry {
    Json record;
    bool valid;
  };
  const std::vector<Entry> entries = {
      {with("ok_plain", {}), true},
      {with("ok_leap", {{"date", "2024-02-29"}}), true},
      {with("ok_leap_century", {{"date", "2000-02-29"}}), true},
      {with("ok_time", {{"date", "2026-03-01T10:20:00"}}), true},
      {with("ok_cents", {{"amount", 0.29}}), true},
      {with("ok_big", {{"amount", 1234567.89}}), true},
      {with("ok_expense", {{"kind", "expense"}, {"category", "商品采购"}, {"item", "商品进货"}}),
       true},
      {with("", {}), false},
      {with("no_id", {{"id", nullptr}}), false},
      {with("bad_feb30", {{"date", "2026-02-30"}}), false},
      {with("bad_not_leap", {{"date", "2025-02-29"}}), false},
      {with("bad_1900", {{"date", "1900-02-29"}}), false},
      {with("bad_month", {{"date", "2026-13-01"}}), false},
      {with("bad_short", {{"date", "2026-3-1"}}), false},
      {with("bad_no_date", {{"date", nullptr}}), false},
      {with("bad_kind", {{"kind", "x"}}), false},
      {with("bad_no_kind", {{"kind", nullptr}}), false},
      {with("bad_zero", {{"amount", 0}}), false},
      {with("bad_negative", {{"amount", -1}}), false},
      {with("bad_text_amount", {{"amount", "abc"}}), false},
      {with("bad_text_number", {{"amount", "12"}}), false},
      {with("bad_three_decimals", {{"amount", 1.005}}), false},
      {with("bad_blank_item", {{"item", "   "}}), false},
      {with("bad_no_item", {{"item", nullptr}}), false},
  };
  Json records = Json::array();
  std::set<std::string> expected_refused, expected_stored;
  for (const auto& e : entries) {
    records.push_back(e.record);
    // Reads the id without throwing when the key is missing.
    Json id = e.record.value("id", Json());
    if (e.valid) {
      expected_stored.insert(id.get<std::string>());
    } else {
      expected_refused.insert(id.is_string() ? id.get<std::string>() : id.dump());
    }
  }
  // A numeric id is refused; the service's report of 42 is turned into "42" by id_set.
  records.push_back(with("bad_numeric_id", {{"id", 42}}));
  expected_refused.insert("42");

  Reply reply = owner.post("/api/sync/finance", {{"records", records}, {"deleted", Json::array()}});
  ASSERT_EQ(reply.json["ok"], true) << reply.body;
  // Seven valid entries, so seven upserts.
  EXPECT_EQ(reply.json["upserted"], expected_stored.size());
  EXPECT_EQ(id_set(reply.json["refused"]), expected_refused);
  std::set<std::string> listed;
  // The owner's full list must be exactly the valid ids, which shows no refused entry was stored,
  // even in part.
  for (const auto& record : owner.get("/api/finance").json) listed.insert(record["id"]);
  EXPECT_EQ(listed, expected_stored);
}

TEST_F(FinanceTest, DirectWritesAnswerTheValidationText) {
  struct Case {
    Json changes;
    const char* error;
  };
  // Each case starts from a fresh copy, and a direct write answers with one error text; a missing
  // and an empty date share a text, and so do a zero, a negative and a text amount.
  const Case cases[] = {
      {{{"date", nullptr}}, "缺少日期"},
      {{{"date", ""}}, "缺少日期"},
      {{{"date", "2026-02-30"}}, "日期格式不正确"},
      {{{"date", "20260301"}}, "日期格式不正确"},
      {{{"item", " "}}, "缺少项目名"},
      {{{"amount", 0}}, "金额必须大于 0"},
      {{{"amount", -1}}, "金额必须大于 0"},
      {{{"amount", "abc"}}, "金额必须大于 0"},
      {{{"amount", 1.005}}, "金额最多两位小数"},
      {{{"kind", "x"}}, "类型不正确"},
  };
  for (const auto& c : cases) {
    Json record = record_of("income", "fr_direct");
    for (auto& [key, value] : c.changes.items()) {
      if (value.is_null()) {
        record.erase(key);
      } else {
        record[key] = value;
      }
    }
    Reply reply = owner.post("/api/finance", record);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["ok"], false) << c.changes.dump();
    EXPECT_EQ(reply.json["error"], c.error) << c.changes.dump();
  }
  // None of the cases may have stored fr_direct.
  EXPECT_TRUE(stored("fr_direct").is_null());

  // A change that breaks a stored record is refused and leaves it as it was.
  ASSERT_EQ(owner.post("/api/finance", record_of("income", "fr_direct")).json["ok"], true);
  // 2026 is not a leap year, so the change fails the date check, and the stored date stays the
  // fixture's "2026-03-12".
  Reply broken = owner.put("/api/finance/fr_direct", {{"date", "2026-02-29"}});
  EXPECT_EQ(broken.json["error"], "日期格式不正确");
  EXPECT_EQ(stored("fr_direct")["date"], "2026-03-12");
  // A PUT to an id that is not stored is refused rather than creating it.
  EXPECT_EQ(owner.put("/api/finance/fr_nothing", {{"amount", 1}}).json["ok"], false);
  // Without an id the service makes one.
  Json unnamed = record_of("income", "");
  unnamed.erase("id");
  Reply made = owner.post("/api/finance", unnamed);
  ASSERT_EQ(made.json["ok"], true);
  // The generated id is "fr_" followed by exactly 16 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(made.json["id"].get<std::string>(), std::regex("fr_[0-9a-f]{16}")));
}

TEST_F(FinanceTest, TheCompanyAccountIsAlwaysThereAndAccountFieldsAreChecked) {
  Json company;
  // The company account is present without any setup, and the test finds it among all accounts.
  for (const auto& account : owner.get("/api/accounts").json) {
    if (account["id"] == "company") company = account;
  }
  ASSERT_TRUE(company.is_object());
  EXPECT_EQ(company["name"], "公司账户");
  EXPECT_EQ(company["kind"], "对公账户");
  EXPECT_EQ(company["opening"], 0);
  EXPECT_EQ(company["enabled"], true);
  EXPECT_EQ(company["sort_order"], 0);

  // The company account can't be deleted, but it can be disabled through toggle and renamed.
  Reply removal = owner.del("/api/accounts/company");
  EXPECT_EQ(removal.json["ok"], false);
  EXPECT_EQ(removal.json["error"], "公司账户是默认记账账户，不能删除，可以停用");
  EXPECT_EQ(owner.post("/api/accounts/company/toggle", {{"enabled", false}}).json["ok"], true);
  EXPECT_EQ(owner.put("/api/accounts/company", {{"name", "对公户"}}).json["ok"], true);

  struct Case {
    const char* method;
    const char* path;
    Json body;
    const char* error;  // nullptr: accepted
  };
  // The cases run in order: acc_a is created first and the later PUTs change it; a null opening
  // and the text "1,000" both fail the opening-balance check.
  const Case cases[] = {
      {"POST",
       "/api/accounts",
       {{"id", "acc_a"}, {"name", "微信"}, {"kind", "微信"}, {"opening", 10.5}},
       nullptr},
      {"POST",
       "/api/accounts",
       {{"id", "acc_b"}, {"name", "卡"}, {"kind", "信用卡"}, {"opening", 0}},
       "账户类型不正确"},
      {"POST",
       "/api/accounts",
       {{"id", "acc_c"}, {"name", "卡"}, {"kind", "现金"}, {"opening", "abc"}},
       "期初余额格式不正确"},
      {"POST",
       "/api/accounts",
       {{"id", "acc_d"}, {"name", "卡"}, {"kind", "现金"}, {"opening", nullptr}},
       "期初余额格式不正确"},
      {"PUT", "/api/accounts/acc_a", {{"kind", "x"}}, "账户类型不正确"},
      {"PUT", "/api/accounts/acc_a", {{"opening", "1,000"}}, "期初余额格式不正确"},
      {"PUT", "/api/accounts/acc_a", {{"opening", 2000}, {"kind", "备用金"}}, nullptr},
      {"PUT", "/api/accounts/acc_a", {{"sortOrder", 3}}, nullptr},
  };
  for (const auto& c : cases) {
    // send takes the method as a string, so one loop covers POST and PUT.
    Reply reply = owner.send(c.method, c.path, c.body.dump());
    EXPECT_EQ(reply.json["ok"], c.error == nullptr) << c.body.dump() << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json["error"], c.error) << c.body.dump();
    }
  }
  std::map<std::string, Json> accounts;
  for (const auto& account : owner.get("/api/accounts").json) accounts[account["id"]] = account;
  // Only company and acc_a exist: no refused POST stored an account.
  EXPECT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts["acc_a"]["opening"], 2000);
  EXPECT_EQ(accounts["acc_a"]["kind"], "备用金");
  // The request field sortOrder shows up in the listing as sort_order.
  EXPECT_EQ(accounts["acc_a"]["sort_order"], 3);

  // A restart keeps the owner's changes to the company account.
  restart();
  for (const auto& account : owner.get("/api/accounts").json) {
    if (account["id"] == "company") {
      EXPECT_EQ(account["name"], "对公户");
      EXPECT_EQ(account["enabled"], false);
    }
  }
}

TEST_F(FinanceTest, ReadersWithoutTheRightGetAnEmptyListAndTheLogShowsEveryAppliedWrite) {
  // Add, change and delete by the owner give three log entries for fr_a.
  ASSERT_EQ(owner.post("/api/finance", record_of("income", "fr_a")).json["ok"], true);
  ASSERT_EQ(owner.put("/api/finance/fr_a", {{"amount", 1500}}).json["ok"], true);
  ASSERT_EQ(owner.del("/api/finance/fr_a").json["ok"], true);
  Client payroll = as("payroll1");
  // payroll1 may book only payroll, so fr_p is applied and the income record fr_x is refused; the
  // same push is sent twice.
  Json sync = {{"records", {record_of("payroll", "fr_p"), record_of("income", "fr_x")}},
               {"deleted", Json::array()}};
  ASSERT_EQ(payroll.post("/api/sync/finance", sync).json["upserted"], 1);
  // Re-sending the same queue changes nothing and is not logged again.
  ASSERT_EQ(payroll.post("/api/sync/finance", sync).json["upserted"], 1);

  // Neither the cashier nor the payroll clerk may read the ledger.
  for (const char* user : {"cashier1", "payroll1"}) {
    Client client = as(user);
    Reply list = client.get("/api/finance");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.json, Json::array()) << user;
    EXPECT_EQ(client.get("/api/snapshot").json["data"]["finance"], Json::array()) << user;
    EXPECT_EQ(client.get("/api/finance/fr_p").json["ok"], false) << user;
  }
  // Only fr_p is left, because fr_a was deleted.
  EXPECT_EQ(owner.get("/api/finance").json.size(), 1u);
  EXPECT_EQ(owner.get("/api/snapshot").json["data"]["finance"].size(), 1u);

  Reply refused = as("cashier1").get("/api/finance-log");
  EXPECT_EQ(refused.json["ok"], false);
  EXPECT_EQ(refused.json["error"], "没有查看操作日志的权限");

  Reply log = owner.get("/api/finance-log");
  ASSERT_EQ(log.json["ok"], true) << log.body;
  const Json& entries = log.json["entries"];
  // Four entries, newest first: fr_p's add, then fr_a's delete, change and add; a fifth would mean
  // the repeated push was logged.
  ASSERT_EQ(entries.size(), 4u) << log.body;
  struct Expected {
    const char* action;
    const char* record;
    const char* user;
    const char* name;
  };
  const Expected expected[] = {{"新增", "fr_p", "u_pay", "名字payroll1"},
                               {"删除", "fr_a", "u_admin", "老板"},
                               {"修改", "fr_a", "u_admin", "老板"},
                               {"新增", "fr_a", "u_admin", "老板"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i]["action"], expected[i].action) << i;
    EXPECT_EQ(entries[i]["recordId"], expected[i].record) << i;
    EXPECT_EQ(entries[i]["userId"], expected[i].user) << i;
    EXPECT_EQ(entries[i]["userName"], expected[i].name) << i;
    // Time is year/month/day, with one- or two-digit month and day, then a 24-hour HH:MM:SS.
    EXPECT_TRUE(std::regex_match(entries[i]["time"].get<std::string>(),
                                 std::regex(R"(\d{4}/\d{1,2}/\d{1,2} \d{2}:\d{2}:\d{2})")))
        << entries[i]["time"];
  }
  // An add has no before, a delete no after, and a change holds both sides: 1200 to 1500.
  EXPECT_TRUE(entries[3]["before"].is_null());
  EXPECT_EQ(entries[3]["after"]["amount"], 1200);
  EXPECT_EQ(entries[2]["before"]["amount"], 1200);
  EXPECT_EQ(entries[2]["after"]["amount"], 1500);
  EXPECT_EQ(entries[1]["before"]["amount"], 1500);
  EXPECT_TRUE(entries[1]["after"].is_null());
  // Log ids grow with write order, which the newest-first order relies on.
  EXPECT_GT(entries[0]["id"].get<long>(), entries[1]["id"].get<long>());

  // limit caps the count, and a limit that is not a number is ignored, so all 4 come back.
  EXPECT_EQ(owner.get("/api/finance-log?limit=2").json["entries"].size(), 2u);
  EXPECT_EQ(owner.get("/api/finance-log?limit=abc").json["entries"].size(), 4u);
}

TEST_F(FinanceTest, APushIsAppliedInItsOrderAndTheSameRecordWrittenOtherwiseIsNotLoggedAgain) {
  // The same id twice in one push: the second version replaces the first, both logged.
  Json first = record_of("income", "fr_twice");
  Json second = first;
  second["amount"] = 1300;
  Reply reply =
      owner.post("/api/sync/finance", {{"records", {first, second}}, {"deleted", Json::array()}});
  // Both versions of the same id count as upserts, applied in push order, so the second (1300) is
  // what remains.
  ASSERT_EQ(reply.json["upserted"], 2) << reply.body;
  EXPECT_EQ(stored("fr_twice")["amount"], 1300);
  // The stored record sent again with its amount written as a decimal (1300.0): the same
  // record, so nothing is written or logged.
  Json same = second;
  same["amount"] = 1300.0;
  reply = owner.post("/api/sync/finance", {{"records", {same}}, {"deleted", Json::array()}});
  // 1300.0 equals the stored 1300 by value, so it still counts as upserted but adds no log entry.
  ASSERT_EQ(reply.json["upserted"], 1) << reply.body;

  const Json entries = owner.get("/api/finance-log").json["entries"];
  // Exactly two entries, the add and the change, which confirms the same push wrote nothing new.
  ASSERT_EQ(entries.size(), 2u) << entries;
  EXPECT_EQ(entries[1]["action"], "新增");
  EXPECT_TRUE(entries[1]["before"].is_null());
  EXPECT_EQ(entries[0]["action"], "修改");
  EXPECT_EQ(entries[0]["before"]["amount"], 1200);
  EXPECT_EQ(entries[0]["after"]["amount"], 1300);
}

// ---- the .xlsx export ----

TEST_F(FinanceTest, TheLedgerExportsToASpreadsheetOfTheRange) {
  // A second account, so the export shows an account by its name and not its id.
  ASSERT_EQ(owner
                .post("/api/accounts",
                      {{"id", "acc_wx"}, {"name", "微信收款"}, {"kind", "微信"}, {"opening", 0}})
                .json["ok"],
            true);
  // r1 and r2 are in March, r3 is on the last day of the range and names an account that doesn't
  // exist, and r4 is in April, outside the range.
  Json records = {
      {{"id", "r1"},
       {"date", "2026-03-05"},
       {"kind", "income"},
       {"item", "网费收入"},
       {"amount", 1234.5},
       {"account", "acc_wx"},
       {"note", "周末包夜"}},
      {{"id", "r2"},
       {"date", "2026-03-02"},
       {"kind", "expense"},
       {"category", "固定运营"},
       {"item", "电费"},
       {"amount", 320.25},
       {"account", "company"},
       {"note", "三月电费"}},
      {{"id", "r3"},
       {"date", "2026-03-31"},
       {"kind", "expense"},
       {"category", "商品采购"},
       {"item", "商品进货"},
       {"amount", 100},
       {"account", "acc_gone"}},
      {{"id", "r4"},
       {"date", "2026-04-01"},
       {"kind", "income"},
       {"item", "网费收入"},
       {"amount", 999},
       {"account", "company"},
       {"note", "四月不该出现"}},
  };
  ASSERT_EQ(owner.post("/api/sync/finance", {{"records", records}, {"deleted", Json::array()}})
                .json["upserted"],
            4);

  std::string token = sign_in(service->port(), "admin", kOwnerPassword);
  Download file =
      download(service->port(), token, "/api/export/finance.xlsx?from=2026-03-01&to=2026-03-31");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.type, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // A plain ASCII filename plus a filename* in UTF-8 percent-encoding that ends with the two range
  // dates.
  EXPECT_EQ(file.disposition,
            "attachment; filename=\"finance.xlsx\"; filename*=UTF-8''"
            "%E6%94%B6%E6%94%AF%E6%98%8E%E7%BB%86_2026-03-01_2026-03-31.xlsx");
  // An .xlsx file is a zip archive, which starts with "PK".
  ASSERT_EQ(file.body.substr(0, 2), "PK");

  TempDir out;
  auto path = out.path() / "finance.xlsx";
  // zip_member reads from a file path, so the body is written to disk first.
  std::ofstream(path, std::ios::binary) << file.body;
  std::string strings = zip_member(path, "xl/sharedStrings.xml");
  std::string sheet = zip_member(path, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(strings.empty());
  ASSERT_FALSE(sheet.empty());
  EXPECT_NE(zip_member(path, "xl/workbook.xml").find("name=\"收支明细\""), std::string::npos);
  for (const char* text : {"收支明细 2026-03-01 至 2026-03-31", "日期", "类型", "大类", "子项",
                           "金额", "账户", "备注", "收入", "支出", "周末包夜", "三月电费",
                           "微信收款", "公司账户", "acc_gone", "收入合计", "支出合计", "合计"}) {
    // acc_gone appears as its raw id, since no account has that id, while company and acc_wx
    // appear by name.
    EXPECT_NE(strings.find("<t>" + std::string(text) + "</t>"), std::string::npos) << text;
  }
  EXPECT_EQ(strings.find("四月不该出现"), std::string::npos);
  // Rows: 1 title, 2 headers, 3–5 the records by date, 6–8 the totals; amounts in column E.
  const std::pair<const char*, const char*> amounts[] = {{"E3", "320.25"}, {"E4", "1234.5"},
                                                         {"E5", "100"},    {"E6", "1234.5"},
                                                         {"E7", "420.25"}, {"E8", "814.25"}};
  for (const auto& [cell, value] : amounts) {
    std::regex pattern("<c r=\"" + std::string(cell) + "\"[^>]*><v>" + value + "</v></c>");
    EXPECT_TRUE(std::regex_search(sheet, pattern)) << cell << " " << value;
  }
  // No row 9, so r4 left no row after the totals.
  EXPECT_EQ(sheet.find("r=\"E9\""), std::string::npos);
  // No temporary file stays behind in the data folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("norvale-export"), std::string::npos);
  }

  struct Refusal {
    std::string user, query;
    int status;
    const char* error;
  };
  // A bad or missing date is 400 even for admin, and users without the right to view finance get
  // 403, both as JSON.
  const Refusal refusals[] = {
      {"admin", "from=2026-02-30&to=2026-03-31", 400, "日期格式不正确"},
      {"admin", "from=2026-03-01", 400, "日期格式不正确"},
      {"admin", "from=2026-3-1&to=2026-03-31", 400, "日期格式不正确"},
      {"cashier1", "from=2026-03-01&to=2026-03-31", 403, "没有查看财务的权限"},
      {"payroll1", "from=2026-03-01&to=2026-03-31", 403, "没有查看财务的权限"},
  };
  for (const auto& r : refusals) {
    std::string user_token =
        r.user == "admin" ? token : sign_in(service->port(), r.user, "user-pass");
    Download answer = download(service->port(), user_token, "/api/export/finance.xlsx?" + r.query);
    EXPECT_EQ(answer.status, r.status) << r.user << " " << r.query;
    // Parsing without exceptions gives a discarded value for a non-JSON body, so the checks below
    // fail instead of throwing.
    Json json = Json::parse(answer.body, nullptr, false);
    EXPECT_EQ(json["ok"], false) << answer.body;
    EXPECT_EQ(json["error"], r.error) << answer.body;
  }
  // With no token the export answers 401.
  EXPECT_EQ(download(service->port(), "", "/api/export/finance.xlsx?from=2026-03-01&to=2026-03-31")
                .status,
            401);
}

}  // namespace
}  // namespace norvale::testing
