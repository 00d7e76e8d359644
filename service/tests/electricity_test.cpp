// Prepaid electricity on the data service: who writes meters, readings, bills and balance
// entries (on the token's user), what each must hold, a meter's balance as its opening balance
// plus its entries, a top-up revoked once, /sync/electric (`refused`, `blocked`) and the seed.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// kOk is null to mark a write expected to succeed. The other three are the exact error texts the
// service answers with. The expectations below use kNoConfig for meter writes, kNoRead for
// readings and bills, and kNoPay for top-ups.
constexpr const char* kOk = nullptr;
constexpr const char* kNoConfig = "没有配置电表的权限";
constexpr const char* kNoRead = "没有抄表的权限";
constexpr const char* kNoPay = "没有电费缴费的权限";

// ---- records in the web UI's wire form ----

Json meter(const std::string& id) {
  // Ratio 8 and price 0.66 are the numbers bill() is computed from. An opening balance of 0 makes
  // this meter's balance equal the sum of its entries.
  return {{"id", id},
          {"name", "诺维电竞 总表"},
          {"serial", "3100000012345"},
          {"location", "配电间"},
          {"ratio", 8},
          {"price", 0.66},
          {"active", true},
          {"openingBalance", 0},
          {"note", ""}};
}

// Each reading carries its own ratio and price beside the meter id.
Json reading(const std::string& id, const std::string& meter_id, const std::string& date,
             double value) {
  return {{"id", id},   {"meterId", meter_id}, {"date", date},     {"value", value},
          {"ratio", 8}, {"price", 0.66},       {"readBy", "店长"}, {"note", ""}};
}

// A bill of 528.00 (400 → 500, ratio 8, price 0.66), `deducted` of it paid.
Json bill(const std::string& id, const std::string& meter_id, double deducted = 0) {
  // usage 800 = (500 − 400) × 8 and amount 528 = 800 × 0.66. With deducted 500, dueAmount is 28
  // and status keeps the owing value. Only deducted ≥ 528 switches it.
  return {{"id", id},
          {"code", "EL-20260203-" + id},
          {"meterId", meter_id},
          {"readingId", "rd_" + id},
          {"date", "2026-02-03"},
          {"prevValue", 400},
          {"currValue", 500},
          {"ratio", 8},
          {"price", 0.66},
          {"usage", 800},
          {"amount", 528},
          {"deducted", deducted},
          {"dueAmount", 528 - deducted},
          {"status", deducted >= 528 ? "已抵扣" : "欠费"},
          {"createdBy", "店长"},
          {"createdAt", "2026/2/3 09:00:00"},
          {"note", ""}};
}

// after is always 0 here. The amount is a Json so that cases can pass text or null in place of a
// number.
Json entry(const std::string& id, const std::string& meter_id, const std::string& kind,
           const Json& amount, const std::string& ref = "") {
  return {{"id", id},         {"meterId", meter_id}, {"date", "2026-02-04"},
          {"amount", amount}, {"after", 0},          {"kind", kind},
          {"ref", ref},       {"by", "店长"},        {"note", ""}};
}

// Takes the top-up by value and sets revokedAt on the copy, so the caller's entry stays unmarked.
Json revoked(Json top_up, const std::string& date = "2026-02-05") {
  top_up["revokedAt"] = date;
  return top_up;
}

// Links a movement to the top-up it revokes through the revokes field, again on a copy.
Json revoking(Json movement, const std::string& top_up) {
  movement["revokes"] = top_up;
  return movement;
}

// Each test starts a service, adds one user per role, and stores mtr_1 as the owner. reader1 and
// payer1 have custom roles that hold view plus only the read or only the pay right.
class ElectricityTest : public ServiceWithUsers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    // An empty store leaves these users bound to no store.
    const NewUser no_store{.store = ""};
    add_user("manager1", "manager", no_store);
    add_user("cashier1", "cashier", no_store);
    add_user("accountant1", "accountant", no_store);
    add_user("technician1", "technician", no_store);
    add_user("reader1", custom_role("只抄表", {"electric:view", "electric:read"}), no_store);
    add_user("payer1", custom_role("只缴费", {"electric:view", "electric:pay"}), no_store);
    put("/api/meters", meter("mtr_1"));
  }

  // Stores a record as the owner.
  void put(const std::string& path, const Json& body) {
    Reply reply = owner.post(path, body);
    ASSERT_EQ(reply.json["ok"], true) << path << " " << reply.body;
  }

  // Returns a null Json for any non-200 answer, which the tests use to check that a record is
  // gone.
  Json stored(const std::string& collection, const std::string& id) {
    Reply reply = owner.get("/api/" + collection + "/" + id);
    return reply.status == 200 ? reply.json : Json();
  }

  // Everything electricity keeps, to see that a refusal wrote nothing.
  Json everything() {
    // A snapshot of the four electricity collections as the owner reads them. Tests compare it
    // with == to show that a refused write changed nothing.
    Json all;
    for (const char* path : {"meters", "meter-readings", "electric-bills", "electric-balance"}) {
      all[path] = owner.get(std::string("/api/") + path).json;
    }
    return all;
  }

  // (Lists as vectors: a Json made of `{one_json}` is a copy of it, not a list.)
  static Json balance_body(const std::string& meter_id, const std::vector<Json>& entries,
                           const std::vector<Json>& bills = {}) {
    // The bills key is added only when there are bills, so most bodies carry meterId and entries
    // alone.
    Json body = {{"meterId", meter_id}, {"entries", entries}};
    if (!bills.empty()) body["bills"] = bills;
    return body;
  }

  Json balances() { return owner.get("/api/electric-balance").json["balances"]; }
  // Scans the logs for the id and returns a null Json when none matches.
  Json entry_of(const std::string& id) {
    const Json logs = owner.get("/api/electric-balance").json["logs"];
    for (const auto& e : logs) {
      if (e["id"] == id) return e;
    }
    return Json();
  }
};

// ---- rights ----

TEST_F(ElectricityTest, EachWriteNeedsItsRightOnTheTokensUser) {
  // The order of these seven users is the order of each Write's expected list.
  const std::vector<std::string> users = {"admin",       "manager1", "cashier1", "accountant1",
                                          "technician1", "reader1",  "payer1"};
  // What exists before each write (made by the owner), with ids of the write's own.
  struct Write {
    const char* what;
    std::function<void(const std::string& n)> before;
    std::function<Reply(Client&, const std::string& n)> write;
    std::vector<const char*> expected;  // per user above
  };
  // Sets operatorId to the owner's id in the body. The expectations still follow the token's user,
  // so this field grants nothing.
  auto with_operator = [](Json body) {
    body["operatorId"] = "u_admin";  // a body field changes nothing
    return body;
  };
  // Twelve writes. Paying a stored bill changes only its deduction, which the pay-only payer1 and
  // the accountant may do. Changing the bill's amount as well needs the read right. Top-ups and
  // their revocation are refused to cashier1 and reader1.
  const Write writes[] = {
      {"add a meter",
       [](const std::string&) {},
       [&](Client& c, const std::string& n) {
         return c.post("/api/meters", with_operator(meter("mtr_new" + n)));
       },
       {kOk, kOk, kNoConfig, kNoConfig, kNoConfig, kNoConfig, kNoConfig}},
      {"edit a meter's price",
       [&](const std::string& n) { put("/api/meters", meter("mtr_e" + n)); },
       [&](Client& c, const std::string& n) {
         return c.put("/api/meters/mtr_e" + n, with_operator({{"price", 0.72}}));
       },
       {kOk, kOk, kNoConfig, kNoConfig, kNoConfig, kNoConfig, kNoConfig}},
      {"delete an unused meter",
       [&](const std::string& n) { put("/api/meters", meter("mtr_d" + n)); },
       [&](Client& c, const std::string& n) { return c.del("/api/meters/mtr_d" + n); },
       {kOk, kOk, kNoConfig, kNoConfig, kNoConfig, kNoConfig, kNoConfig}},
      {"take a reading",
       [](const std::string&) {},
       [&](Client& c, const std::string& n) {
         return c.post("/api/meter-readings",
                       with_operator(reading("rd_" + n, "mtr_1", "2026-02-03", 500)));
       },
       {kOk, kOk, kOk, kNoRead, kNoRead, kOk, kNoRead}},
      {"delete a reading",
       [&](const std::string& n) {
         put("/api/meter-readings", reading("rd_" + n, "mtr_1", "2026-02-03", 500));
       },
       [&](Client& c, const std::string& n) { return c.del("/api/meter-readings/rd_" + n); },
       {kOk, kOk, kOk, kNoRead, kNoRead, kOk, kNoRead}},
      {"add a bill",
       [](const std::string&) {},
       [&](Client& c, const std::string& n) {
         return c.post("/api/electric-bills", with_operator(bill("bl_" + n, "mtr_1")));
       },
       {kOk, kOk, kOk, kNoRead, kNoRead, kOk, kNoRead}},
      {"pay a stored bill (its deduction alone)",
       [&](const std::string& n) { put("/api/electric-bills", bill("bl_" + n, "mtr_1")); },
       [&](Client& c, const std::string& n) {
         // Only deducted and clearedAt differ from the stored bill, so this counts as a payment.
         Json paid = bill("bl_" + n, "mtr_1", 528);
         paid["clearedAt"] = "2026-02-04";
         return c.post("/api/electric-bills", with_operator(paid));
       },
       {kOk, kOk, kOk, kOk, kNoRead, kOk, kOk}},
      {"pay a stored bill and change its amount",
       [&](const std::string& n) { put("/api/electric-bills", bill("bl_" + n, "mtr_1")); },
       [&](Client& c, const std::string& n) {
         // The amount changes to 500 along with the deduction, which turns the payment into a bill
         // edit.
         Json paid = bill("bl_" + n, "mtr_1", 500);
         paid["amount"] = 500;
         return c.post("/api/electric-bills", with_operator(paid));
       },
       {kOk, kOk, kOk, kNoRead, kNoRead, kOk, kNoRead}},
      {"delete a bill",
       [&](const std::string& n) { put("/api/electric-bills", bill("bl_" + n, "mtr_1")); },
       [&](Client& c, const std::string& n) { return c.del("/api/electric-bills/bl_" + n); },
       {kOk, kOk, kOk, kNoRead, kNoRead, kOk, kNoRead}},
      {"deduct from the balance",
       [](const std::string&) {},
       [&](Client& c, const std::string& n) {
         return c.post("/api/electric-balance",
                       with_operator(balance_body(
                           "mtr_1", {entry("bg_" + n, "mtr_1", "抵扣", -264, "EL-1")})));
       },
       {kOk, kOk, kOk, kOk, kNoRead, kOk, kOk}},
      {"top up",
       [](const std::string&) {},
       [&](Client& c, const std::string& n) {
         return c.post("/api/electric-balance",
                       with_operator(balance_body(
                           "mtr_1", {entry("bg_" + n, "mtr_1", "充值", 800, "fr_" + n)})));
       },
       {kOk, kOk, kNoPay, kOk, kNoRead, kNoPay, kOk}},
      {"revoke a top-up",
       [&](const std::string& n) {
         put("/api/electric-balance",
             balance_body("mtr_1", {entry("bg_t" + n, "mtr_1", "充值", 800, "fr_" + n)}));
       },
       [&](Client& c, const std::string& n) {
         Json top_up = entry("bg_t" + n, "mtr_1", "充值", 800, "fr_" + n);
         return c.post(
             "/api/electric-balance",
             with_operator(balance_body(
                 "mtr_1", {revoked(top_up),
                           revoking(entry("bg_r" + n, "mtr_1", "补欠", -800), "bg_t" + n)})));
       },
       {kOk, kOk, kNoPay, kOk, kNoRead, kNoPay, kOk}},
  };
  // n counts every write-and-user pair, so each attempt uses fresh ids. The third user's first
  // write gets "3", and the second write's first user gets "8".
  int n = 0;
  for (const auto& w : writes) {
    for (size_t u = 0; u < users.size(); ++u) {
      const std::string id = std::to_string(++n);
      SCOPED_TRACE(std::string(w.what) + " by " + users[u]);
      // The owner's preparation runs before the snapshot, so only the tested write is judged.
      w.before(id);
      const Json before = everything();
      Client client = as(users[u]);
      Reply reply = w.write(client, id);
      // Refusals still answer HTTP 200; the outcome is in the body.
      EXPECT_EQ(reply.status, 200);
      if (w.expected[u]) {
        EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", w.expected[u]}})) << reply.body;
        // A refusal must leave every collection as it was, and an accepted write must change
        // something.
        EXPECT_TRUE(everything() == before);
      } else {
        EXPECT_EQ(reply.json["ok"], true) << reply.body;
        EXPECT_TRUE(everything() != before);
      }
    }
  }
  // Reading needs only a token, for every role.
  for (const auto& user : users) {
    Client client = as(user);
    EXPECT_EQ(client.get("/api/meters").json.size(), owner.get("/api/meters").json.size());
    EXPECT_EQ(client.get("/api/electric-balance").json, owner.get("/api/electric-balance").json);
  }
}

// ---- the balance ----

TEST_F(ElectricityTest, TheBalanceIsTheOpeningBalancePlusTheStoredEntriesEachCountedOnce) {
  // Uses the snake-case key. 50.005 is counted as 50.01, and with the top-up's 100.01 this gives
  // the first step's 150.02.
  Json opening = meter("mtr_open");
  opening.erase("openingBalance");
  opening["opening_balance"] = 50.005;  // the web UI's other spelling; counted to the fen
  put("/api/meters", opening);
  put("/api/meters", meter("mtr_idle"));

  // Sent as 100.005 and stored as 100.01.
  const Json top_up = entry("bg_1", "mtr_open", "充值", 100.005, "fr_1");  // 100.01
  struct Step {
    const char* what;
    Json body;
    Json balance;  // the answer's
  };
  // The stale balance of 99999 is ignored. A resent top-up counts once. 150.02 − 0.1 − 0.2 lands
  // exactly on 149.72. Of two bg_4 entries in one request only the first counts: 149.72 − 1 =
  // 148.72. An empty request leaves 148.72.
  const Step steps[] = {
      {"a top-up, with a stale balance sent along",
       {{"meterId", "mtr_open"}, {"balance", 99999}, {"entries", {top_up}}},
       150.02},
      {"the same top-up sent again, even changed",
       {{"meterId", "mtr_open"},
        {"balance", 0},
        {"entries",
         {top_up,
          [&] {
            // The altered copy keeps id bg_1 with amount 5000. The unchanged 150.02 shows that the
            // stored entry wins over a later version of it.
            Json changed = top_up;
            changed["amount"] = 5000;
            return changed;
          }()}}},
       150.02},
      {"deductions in tenths add up to the fen",
       {{"meterId", "mtr_open"},
        {"entries",
         {entry("bg_2", "mtr_open", "抵扣", -0.1), entry("bg_3", "mtr_open", "抵扣", -0.2)}}},
       149.72},
      {"a new entry twice in one request, the second altered",
       {{"meterId", "mtr_open"},
        {"entries",
         {entry("bg_4", "mtr_open", "抵扣", -1), entry("bg_4", "mtr_open", "抵扣", -100)}}},
       148.72},
      {"nothing sent", {{"meterId", "mtr_open"}}, 148.72},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Each answer must be exactly ok plus the balance, posted by manager1.
    Reply reply = as("manager1").post("/api/electric-balance", s.body);
    EXPECT_EQ(reply.json, Json({{"ok", true}, {"balance", s.balance}})) << reply.body;
  }
  Json expected_top_up = top_up;
  expected_top_up["amount"] = 100.01;  // kept in whole fen
  Reply read = as("technician1").get("/api/electric-balance");
  EXPECT_EQ(read.json["ok"], true);
  // Four logs, bg_1 to bg_4: each duplicate collapsed, and the top-up, stored first, comes first.
  EXPECT_EQ(read.json["logs"].size(), 4u);
  EXPECT_EQ(read.json["logs"][0], expected_top_up);
  // Every meter appears, including those without entries, which show 0.
  EXPECT_EQ(read.json["balances"], Json({{"mtr_1", 0}, {"mtr_idle", 0}, {"mtr_open", 148.72}}));
}

TEST_F(ElectricityTest, ATopUpIsRevokedOnce) {
  put("/api/electric-bills", bill("bl_1", "mtr_1"));
  const Json top_up = entry("bg_top", "mtr_1", "充值", 800, "fr_1");
  const Json pay = entry("bg_pay", "mtr_1", "补欠", -528, "EL-20260203-bl_1");
  // The accountant sends a top-up of 800, an arrears payment of −528, and the bill marked fully
  // deducted: 800 − 528 = 272.
  Reply paid = as("accountant1")
                   .post("/api/electric-balance",
                         balance_body("mtr_1", {top_up, pay}, {bill("bl_1", "mtr_1", 528)}));
  ASSERT_EQ(paid.json, Json({{"ok", true}, {"balance", 272}})) << paid.body;
  EXPECT_EQ(stored("electric-bills", "bl_1")["deducted"], 528);

  // The revocation: the top-up marked, its movements, the bill it gives back to.
  const Json revocation =
      balance_body("mtr_1",
                   {revoked(top_up),
                    revoking(entry("bg_back", "mtr_1", "补欠", 528, "EL-20260203-bl_1"), "bg_top"),
                    revoking(entry("bg_out", "mtr_1", "补欠", -800, "fr_1"), "bg_top")},
                   {bill("bl_1", "mtr_1", 0)});
  // The revocation gives 528 back to the bill and takes 800 out: 272 + 528 − 800 = 0. The bill's
  // deducted returns to 0.
  Reply first = as("accountant1").post("/api/electric-balance", revocation);
  ASSERT_EQ(first.json, Json({{"ok", true}, {"balance", 0}})) << first.body;
  EXPECT_EQ(stored("electric-bills", "bl_1")["deducted"], 0);
  const Json after = everything();
  EXPECT_EQ(after["electric-balance"]["logs"][0]["revokedAt"], "2026-02-05");
  // The revoked top-up keeps its amount; it is only marked.
  EXPECT_EQ(after["electric-balance"]["logs"][0]["amount"], 800);

  struct Case {
    const char* what;
    Json body;
    const char* error;  // nullptr: accepted, nothing changes
  };
  // Resending the same revocation, changing its date, or marking the top-up alone is accepted
  // without change. Any new movement against the revoked top-up is refused. So is the whole
  // request when it carries an unrelated new deduction along.
  const Case cases[] = {
      {"the same revocation sent again", revocation, nullptr},
      {"the same revocation with another date",
       [&] {
         Json body = revocation;
         body["entries"][0]["revokedAt"] = "2026-02-06";
         return body;
       }(),
       nullptr},
      {"the top-up alone, marked again", balance_body("mtr_1", {revoked(top_up, "2026-03-01")}),
       nullptr},
      {"a second revocation",
       balance_body("mtr_1", {revoked(top_up, "2026-03-01"),
                              revoking(entry("bg_out2", "mtr_1", "补欠", -800), "bg_top")}),
       "这笔充值已撤销"},
      {"a second revocation's movement alone",
       balance_body("mtr_1", {revoking(entry("bg_out3", "mtr_1", "补欠", -800), "bg_top")}),
       "这笔充值已撤销"},
      {"the same revocation with a deduction of another reading",
       [&] {
         Json body = revocation;
         body["entries"].push_back(entry("bg_other", "mtr_1", "抵扣", -10));
         return body;
       }(),
       "这笔充值已撤销"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // payer1 holds the pay right, so refusals here come from the revocation rules and not from
    // rights.
    Reply reply = as("payer1").post("/api/electric-balance", c.body);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
    } else {
      EXPECT_EQ(reply.json, Json({{"ok", true}, {"balance", 0}})) << reply.body;
    }
    // Even accepted cases must leave everything as it was after the first revocation, revocation
    // date included.
    EXPECT_TRUE(everything() == after);
  }
}

TEST_F(ElectricityTest, ARevocationNamesAStoredTopUpOfItsMeter) {
  put("/api/meters", meter("mtr_2"));
  // mtr_1 gets a top-up of 100 and a deduction of −20, a balance of 80. mtr_2 gets its own top-up.
  put("/api/electric-balance",
      balance_body("mtr_1", {entry("bg_top", "mtr_1", "充值", 100, "fr_1"),
                             entry("bg_cut", "mtr_1", "抵扣", -20, "EL-1")}));
  put("/api/electric-balance",
      balance_body("mtr_2", {entry("bg_top2", "mtr_2", "充值", 100, "fr_2")}));
  const Json before = everything();
  // Builds a −100 movement on mtr_1 that revokes the named entry.
  auto back = [](const std::string& id, const std::string& top_up) {
    return revoking(entry(id, "mtr_1", "补欠", -100), top_up);
  };
  struct Case {
    const char* what;
    std::vector<Json> entries;
    const char* error;
  };
  // An unknown id, a deduction's id and another meter's top-up all get the same not-found error.
  // Marking anything but a top-up gets its own error, whether the entry is stored or new. A
  // movement without the mark is refused, and so is a mark dated on a day that does not exist.
  const Case cases[] = {
      {"no such entry", {back("bg_r1", "bg_none")}, "找不到这条充值记录"},
      {"a deduction", {back("bg_r2", "bg_cut")}, "找不到这条充值记录"},
      {"another meter's top-up",
       {revoked(entry("bg_top2", "mtr_2", "充值", 100)), back("bg_r3", "bg_top2")},
       "找不到这条充值记录"},
      {"a deduction marked revoked",
       {revoked(entry("bg_cut", "mtr_1", "抵扣", -20))},
       "只能撤销充值记录"},
      {"a new deduction marked revoked",
       {revoked(entry("bg_new", "mtr_1", "抵扣", -20))},
       "只能撤销充值记录"},
      {"the top-up not marked", {back("bg_r4", "bg_top")}, "撤销充值须同时标记原充值（revokedAt）"},
      {"a mark that is no date",
       {revoked(entry("bg_top", "mtr_1", "充值", 100), "2026-02-30"), back("bg_r5", "bg_top")},
       "撤销日期不正确（YYYY-MM-DD）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The owner holds every right, so each refusal comes from the rule under test.
    Reply reply = owner.post("/api/electric-balance", balance_body("mtr_1", c.entries));
    EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
    EXPECT_TRUE(everything() == before);
  }
  // A top-up made and revoked before it ever reached the service arrives whole.
  Reply offline = owner.post(
      "/api/electric-balance",
      balance_body("mtr_1", {revoked(entry("bg_off", "mtr_1", "充值", 50, "fr_off")),
                             revoking(entry("bg_off_r", "mtr_1", "补欠", -50), "bg_off")}));
  // A top-up and its revocation, both new in one request, pass: 80 + 50 − 50 = 80.
  EXPECT_EQ(offline.json, Json({{"ok", true}, {"balance", 80}})) << offline.body;
}

// ---- what records must hold; a refusal writes nothing ----

TEST_F(ElectricityTest, RecordsHoldWhatTheScreenChecks) {
  struct Case {
    const char* what;
    const char* path;
    std::function<Json()> record;
    const char* error;  // nullptr: stored
  };
  // A null value erases the key, and any other value replaces it. That is how the "no name" and
  // "no ratio" cases send a record without the field. bill_with only replaces.
  auto meter_with = [](const char* key, const Json& value) {
    return [=] {
      Json m = meter("mtr_x");
      if (value.is_null()) {
        m.erase(key);
      } else {
        m[key] = value;
      }
      return m;
    };
  };
  auto reading_with = [](const char* key, const Json& value) {
    return [=] {
      Json r = reading("rd_x", "mtr_1", "2026-02-03", 500);
      if (value.is_null()) {
        r.erase(key);
      } else {
        r[key] = value;
      }
      return r;
    };
  };
  auto bill_with = [](const char* key, const Json& value) {
    return [=] {
      Json b = bill("bl_x", "mtr_1");
      b[key] = value;
      return b;
    };
  };
  // The name holds a space and an ideographic space, which count as blank. Ratio as the text "40"
  // is refused, while the number 40 is stored. A negative price gets a field-prefixed error that
  // differs from price 0's. A deduction of 528.01 exceeds the 528 amount, while exactly 528 is
  // stored.
  const Case cases[] = {
      {"a blank name", "/api/meters", meter_with("name", " \u3000"), "请填写电表名称"},
      {"no name", "/api/meters", meter_with("name", nullptr), "请填写电表名称"},
      {"ratio 0", "/api/meters", meter_with("ratio", 0), "倍率必须大于 0"},
      {"no ratio", "/api/meters", meter_with("ratio", nullptr), "倍率必须大于 0"},
      {"ratio as text", "/api/meters", meter_with("ratio", "40"), "倍率必须大于 0"},
      {"price 0", "/api/meters", meter_with("price", 0), "单价必须大于 0"},
      {"a negative price", "/api/meters", meter_with("price", -0.66), "price: 金额不能为负数"},
      {"a meter of a current transformer", "/api/meters", meter_with("ratio", 40), nullptr},
      {"an unknown meter", "/api/meter-readings", reading_with("meterId", "mtr_none"),
       "电表不存在"},
      {"no meter", "/api/meter-readings", reading_with("meterId", nullptr), "电表不存在"},
      {"the meter in snake case", "/api/meter-readings",
       [] {
         // Built with an empty meterId, which is then replaced by meter_id.
         Json r = reading("rd_x", "", "2026-02-03", 500);
         r.erase("meterId");
         r["meter_id"] = "mtr_1";
         return r;
       },
       nullptr},
      {"no such day", "/api/meter-readings", reading_with("date", "2026-02-30"),
       "抄表日期不正确（YYYY-MM-DD）"},
      {"a date with slashes", "/api/meter-readings", reading_with("date", "2026/02/03"),
       "抄表日期不正确（YYYY-MM-DD）"},
      {"a negative value", "/api/meter-readings", reading_with("value", -1), "读数必须 ≥ 0"},
      {"a value as text", "/api/meter-readings", reading_with("value", "500"), "读数必须 ≥ 0"},
      {"no value", "/api/meter-readings", reading_with("value", nullptr), "读数必须 ≥ 0"},
      {"a bill of an unknown meter", "/api/electric-bills", bill_with("meterId", "mtr_none"),
       "电表不存在"},
      {"more deducted than owed", "/api/electric-bills", bill_with("deducted", 528.01),
       "已扣金额必须在 0 到电费金额之间"},
      {"a negative deduction", "/api/electric-bills", bill_with("deducted", -1),
       "deducted: 金额不能为负数"},
      {"a negative amount", "/api/electric-bills", bill_with("amount", -528),
       "amount: 金额不能为负数"},
      {"fully deducted", "/api/electric-bills", bill_with("deducted", 528), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json before = everything();
    const Json record = c.record();
    Reply reply = owner.post(c.path, record);
    // Drops the five characters of "/api/", so "/api/meter-readings" gives the collection
    // "meter-readings" that stored() expects.
    const std::string collection = std::string(c.path).substr(5);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
      EXPECT_TRUE(everything() == before);
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
      // An accepted record must read back exactly as it was sent.
      EXPECT_EQ(stored(collection, record["id"]), record);
      // Deletes it again so that the next case's snapshot and its ids mtr_x, rd_x and bl_x start
      // from the same state.
      EXPECT_EQ(owner.del(std::string(c.path) + "/" + record["id"].get<std::string>()).json["ok"],
                true);
    }
  }
  // A change of fields is judged on what it gives; the merged bill as a whole.
  put("/api/electric-bills", bill("bl_1", "mtr_1"));
  // A partial PUT is judged on the meter it produces once merged, so ratio 0 is refused while
  // changing active alone passes.
  EXPECT_EQ(owner.put("/api/meters/mtr_1", {{"ratio", 0}}).json["error"], "倍率必须大于 0");
  EXPECT_EQ(owner.put("/api/meters/mtr_1", {{"active", false}}).json["ok"], true);
  // deducted 600 merged with the stored amount of 528 exceeds it.
  EXPECT_EQ(owner.put("/api/electric-bills/bl_1", {{"deducted", 600}}).json["error"],
            "已扣金额必须在 0 到电费金额之间");
}

TEST_F(ElectricityTest, ARefusedBalanceMoveWritesNothing) {
  put("/api/electric-bills", bill("bl_1", "mtr_1"));
  put("/api/electric-balance",
      balance_body("mtr_1", {entry("bg_0", "mtr_1", "充值", 100, "fr_0")}));
  // good is valid on its own. Each case pairs it with a fault, so a refusal must also take back
  // good.
  const Json good = entry("bg_1", "mtr_1", "抵扣", -10, "EL-1");
  struct Case {
    const char* what;
    const char* user;
    Json body;
    const char* error;
  };
  // The last three cases are about rights: a cashier's top-up, an accountant's new bill, and a
  // technician resending an entry already stored, which is refused even though it would change
  // nothing.
  const Case cases[] = {
      {"no meter", "admin", {{"entries", {good}}}, "缺少 meterId"},
      {"an unknown meter", "admin", balance_body("mtr_none", {good}), "电表不存在"},
      {"a balance that is no money",
       "admin",
       {{"meterId", "mtr_1"}, {"balance", "NaN"}, {"entries", {good}}},
       "余额金额必须是数字"},
      {"an entry of an unknown meter", "admin",
       balance_body("mtr_1", {good, entry("bg_2", "mtr_none", "抵扣", -1)}), "电表不存在"},
      {"an unknown kind", "admin", balance_body("mtr_1", {good, entry("bg_2", "mtr_1", "退款", 1)}),
       "余额流水类型不正确（充值、抵扣、补欠）"},
      {"an amount as text", "admin",
       balance_body("mtr_1", {good, entry("bg_2", "mtr_1", "抵扣", "-1")}),
       "amount: 金额必须是数字"},
      {"no amount", "admin", balance_body("mtr_1", {good, entry("bg_2", "mtr_1", "抵扣", nullptr)}),
       "amount: 金额必须是数字"},
      {"an entry without id", "admin", balance_body("mtr_1", {good, Json{{"kind", "抵扣"}}}),
       "余额流水缺少 id"},
      {"a bill it cannot store", "admin", balance_body("mtr_1", {good}, {[] {
                                                         // 600 deducted from a bill of 528.
                                                         Json over = bill("bl_1", "mtr_1", 600);
                                                         over["dueAmount"] = 0;
                                                         return over;
                                                       }()}),
       "已扣金额必须在 0 到电费金额之间"},
      {"a bill of an unknown meter", "admin",
       balance_body("mtr_1", {good}, {bill("bl_2", "mtr_none", 10)}), "电表不存在"},
      {"a cashier's deduction with a top-up", "cashier1",
       balance_body("mtr_1", {good, entry("bg_2", "mtr_1", "充值", 10, "fr_2")}), kNoPay},
      {"an accountant's new bill", "accountant1",
       balance_body("mtr_1", {good}, {bill("bl_2", "mtr_1", 10)}), kNoRead},
      {"a technician sending what is stored", "technician1",
       balance_body("mtr_1", {entry("bg_0", "mtr_1", "充值", 100, "fr_0")}), kNoRead},
  };
  // One snapshot for all cases: each refusal must leave it untouched, so the cases cannot build on
  // one another.
  const Json before = everything();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply = as(c.user).post("/api/electric-balance", c.body);
    EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
    EXPECT_TRUE(everything() == before);
  }
}

// ---- /sync/electric ----

TEST_F(ElectricityTest, APushIsJudgedRecordByRecordAndARevocationAsAWhole) {
  put("/api/meters", meter("mtr_idle"));
  put("/api/meter-readings", reading("rd_old", "mtr_1", "2026-01-03", 400));
  put("/api/electric-bills", bill("bl_owing", "mtr_1"));
  put("/api/electric-balance",
      balance_body("mtr_1", {entry("bg_top", "mtr_1", "充值", 600, "fr_1")}));

  Json paid = bill("bl_owing", "mtr_1", 528);
  const Json new_reading = reading("rd_new", "mtr_1", "2026-02-03", 500);
  const Json new_bill = bill("bl_new", "mtr_1", 72);
  const Json cut = entry("bg_cut", "mtr_1", "抵扣", -72, "EL-20260203-bl_new");
  const Json pay = entry("bg_pay", "mtr_1", "补欠", -528, "EL-20260203-bl_owing");
  const Json top_up = entry("bg_top2", "mtr_1", "充值", 50, "fr_2");
  // A revocation of the stored top-up, one of its movements without an amount.
  const Json bad_revocation =
      Json::array({revoked(entry("bg_top", "mtr_1", "充值", 600, "fr_1")),
                   revoking(entry("bg_r1", "mtr_1", "补欠", 528, "EL-20260203-bl_owing"), "bg_top"),
                   revoking(entry("bg_r2", "mtr_1", "补欠", nullptr, "fr_1"), "bg_top")});
  using List = std::vector<Json>;
  // Posts every list to /api/sync/electric as the given user, under the body keys the endpoint
  // reads.
  auto push = [&](const std::string& user, const List& meters, const List& readings,
                  const List& bills, const List& entries, const List& deleted_meters,
                  const List& deleted_readings, const List& deleted_bills) {
    return as(user).post("/api/sync/electric", {{"meters", meters},
                                                {"readings", readings},
                                                {"bills", bills},
                                                {"entries", entries},
                                                {"deletedMeters", deleted_meters},
                                                {"deletedReadings", deleted_readings},
                                                {"deletedBills", deleted_bills}});
  };

  // The cashier: a reading with its bill and deduction pass; a meter, a top-up, the
  // revocation and the meters' deletions are not theirs.
  List entries = {cut, top_up};
  for (const auto& e : bad_revocation) entries.push_back(e);
  // Expected: the cashier's reading, bill and deduction pass (upserted 3 = 1 + 1 + 1). The meter,
  // the top-up and all three revocation entries are refused. The deletion of mtr_idle is listed as
  // blocked.
  Reply cashier = push("cashier1", {meter("mtr_new")}, {new_reading}, {new_bill}, entries,
                       {"mtr_idle"}, {}, {});
  EXPECT_EQ(cashier.json, Json({{"ok", true},
                                {"meters", 0},
                                {"readings", 1},
                                {"bills", 1},
                                {"entries", 1},
                                {"upserted", 3},
                                {"deleted", 0},
                                {"refused", {"mtr_new", "bg_top2", "bg_top", "bg_r1", "bg_r2"}},
                                {"blocked", {"mtr_idle"}}}))
      << cashier.body;
  // The stored top-up of 600 less the deduction of 72.
  EXPECT_EQ(balances()["mtr_1"], 528);

  // The accountant pays the owing bill (its deduction alone) with the arrears entry; the
  // revocation's bad movement takes the whole revocation with it.
  entries = {pay};
  for (const auto& e : bad_revocation) entries.push_back(e);
  // The paid bill changes only its deduction, and the −528 arrears entry passes: 528 − 528 = 0.
  // bg_r2 has no amount, so bg_top and bg_r1 are refused with it and the top-up stays unmarked.
  Reply accountant = push("accountant1", {}, {}, {paid}, entries, {}, {}, {});
  EXPECT_EQ(accountant.json["refused"], Json({"bg_top", "bg_r1", "bg_r2"})) << accountant.body;
  EXPECT_EQ(accountant.json["bills"], 1);
  EXPECT_EQ(accountant.json["entries"], 1);
  EXPECT_EQ(stored("electric-bills", "bl_owing"), paid);
  EXPECT_EQ(balances()["mtr_1"], 0);
  EXPECT_FALSE(entry_of("bg_top").contains("revokedAt"));

  // The store manager: the new meter, the deletions in order (a bill before its reading, a
  // meter whose history is gone), a meter still in use blocked; sent twice, nothing changes.
  const List body_meters = {meter("mtr_new")};
  // Both rounds upsert mtr_new and resend cut and pay, which count as entries: upserted 3. The
  // first round deletes bl_new, rd_new and mtr_idle; the second finds them gone. mtr_1 still has
  // rd_old, bl_owing and entries, and stays blocked.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reply manager = push("manager1", body_meters, {}, {}, {cut, pay}, {"mtr_idle", "mtr_1"},
                         {"rd_new"}, {"bl_new"});
    EXPECT_EQ(manager.json, Json({{"ok", true},
                                  {"meters", 1},
                                  {"readings", 0},
                                  {"bills", 0},
                                  {"entries", 2},
                                  {"upserted", 3},
                                  {"deleted", round == 0 ? 3 : 0},
                                  {"refused", Json::array()},
                                  {"blocked", {"mtr_1"}}}))
        << manager.body;
  }
  EXPECT_TRUE(stored("meters", "mtr_idle").is_null());
  EXPECT_TRUE(stored("meter-readings", "rd_new").is_null());
  EXPECT_TRUE(stored("electric-bills", "bl_new").is_null());
  EXPECT_EQ(stored("meters", "mtr_new"), meter("mtr_new"));
  // The entries stay: 600 − 72 − 528.
  EXPECT_EQ(balances()["mtr_1"], 0);
  // The deletions remove no entries: bg_top, bg_cut and bg_pay remain.
  EXPECT_EQ(owner.get("/api/electric-balance").json["logs"].size(), 3u);
}

// ---- the seed ----

TEST_F(ElectricityTest, TheSeedIsImportedWholeAndItsBalancesAreNotTaken) {
  // A separate service on an empty folder, with only the owner, the seeded roles and a cashier.
  TempDir fresh;
  ServiceProcess other(fresh.path());
  Client admin(other.port(), sign_in(other.port(), "admin", kOwnerPassword));
  ASSERT_EQ(admin.post("/api/seed/roles", Json::object()).json["ok"], true);
  ASSERT_EQ(admin
                .post("/api/users", {{"id", "u_c"},
                                     {"username", "cashier2"},
                                     {"name", "收银"},
                                     {"role", "cashier"},
                                     {"enabled", true},
                                     {"passwordHash", password_hash("user-pass")}})
                .json["ok"],
            true);
  Client cashier(other.port(), sign_in(other.port(), "cashier2", "user-pass"));
  Json seeded_meter = meter("mtr_norvale");
  seeded_meter["openingBalance"] = 20;
  // The seed's balances of 99999 are ignored. Its deleted lists drop rd_002 and bl_002, so one
  // reading and one bill remain to import.
  const Json seed = {{"meters", {seeded_meter}},
                     {"readings",
                      {reading("rd_001", "mtr_norvale", "2025-08-10", 1217),
                       reading("rd_002", "mtr_norvale", "2025-08-20", 1300)}},
                     {"bills", {bill("bl_001", "mtr_norvale"), bill("bl_002", "mtr_norvale")}},
                     {"balanceEntries", {entry("bg_s1", "mtr_norvale", "充值", 100, "fr_s")}},
                     {"balances", {{"mtr_norvale", 99999}}},
                     {"deletedMeters", Json::array()},
                     {"deletedReadings", {"rd_002"}},
                     {"deletedBills", {"bl_002"}}};

  // A cashier may take readings but not make meters: nothing is imported.
  Reply refused = cashier.post("/api/seed/electric", seed);
  // The cashier's seed answers ok but skipped. It lists the four records left after the deletions
  // as refused and stores nothing.
  EXPECT_EQ(refused.json["ok"], true);
  EXPECT_EQ(refused.json["skipped"], true) << refused.body;
  EXPECT_EQ(refused.json["refused"], Json({"mtr_norvale", "rd_001", "bl_001", "bg_s1"}));
  EXPECT_EQ(admin.get("/api/meters").json, Json::array());

  Reply imported = admin.post("/api/seed/electric", seed);
  EXPECT_EQ(imported.json,
            Json({{"ok", true}, {"meters", 1}, {"readings", 1}, {"bills", 1}, {"entries", 1}}))
      << imported.body;
  Reply read = admin.get("/api/electric-balance");
  // The opening balance of 20 plus the top-up of 100.
  EXPECT_EQ(read.json["balances"], Json({{"mtr_norvale", 120}}));
  EXPECT_EQ(read.json["logs"], Json::array({seed["balanceEntries"][0]}));
  // Once electricity data exists, a second seed is skipped with a reason.
  Reply again = admin.post("/api/seed/electric", seed);
  EXPECT_EQ(again.json["skipped"], true);
  EXPECT_EQ(again.json["reason"], "电费数据已存在，未导入种子");
}

}  // namespace
}  // namespace norvale::testing
