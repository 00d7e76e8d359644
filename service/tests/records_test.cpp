// Business records: seeds, synchronisation, the generic collection resources, bad input and
// durability of the SQLite file.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// Fixture that gives each test a fresh service on its own temporary directory, signed in as admin
// with the owner password.
class RecordsTest : public ::testing::Test {
 protected:
  // Builds a new service on the same directory and signs in again, replacing both service and
  // client; tests call it a second time after stop or kill9 to reopen the data the first process
  // wrote.
  void start() {
    service = std::make_unique<ServiceProcess>(dir.path());
    client = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
  }
  void SetUp() override { start(); }

  // Collects the id of every record the list at path returns; a record without an id adds an empty
  // string, so several such records count as one entry.
  std::set<std::string> ids(const std::string& path) {
    std::set<std::string> out;
    for (const auto& r : client.get(path).json) out.insert(r.value("id", ""));
    return out;
  }

  // Declared before service, so it is destroyed after it and the directory outlives the process
  // that uses it.
  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  // Given a signed-in client in start() once the service port is known.
  Client client{0};
};

// A stocked-in order of one line, as the purchasing seed carries them.
Json seed_order(const std::string& id, const std::string& supplier) {
  // Every call carries the same code, date and line; only id and supplier differ, so two orders
  // built here differ by id alone.
  return {{"id", id},
          {"code", "PO-20260508-01"},
          {"date", "2026-05-08"},
          {"supplierId", supplier},
          {"items",
           {{{"name", "香烟"}, {"qty", 10}, {"unit", "条"}, {"price", 23.3}, {"subtotal", 233}}}},
          {"total", 233},
          {"status", "已入库"},
          {"settleStatus", "未结账"}};
}

TEST_F(RecordsTest, SeedsImportOnceAndThenAnswerSkippedWithAReason) {
  Json cell = {{"employeeId", "e_1"}, {"date", "2026-10-01"}, {"shift", "morning"}};
  // count_field names the reply field that holds the imported count; an expected value of -1 skips
  // that check.
  struct Case {
    const char* path;
    Json body;
    const char* count_field;
    int expected;
  };
  // The purchase seed sends po_1 and po_2 but lists po_2 as deleted, so its count is expected to
  // be 1 and only po_1 later shows in /api/purchases.
  const Case cases[] = {
      {"/api/seed/roles", Json::object(), "count", 5},
      {"/api/seed/config", Json::object(), "count", -1},
      {"/api/seed/purchase",
       {{"suppliers", {{{"id", "sup_1"}, {"name", "烟草"}}}},
        {"purchases", {seed_order("po_1", "sup_1"), seed_order("po_2", "sup_1")}},
        {"deletedPurchases", {"po_2"}},
        {"deletedSuppliers", Json::array()}},
       "purchases",
       1},
      {"/api/seed/electric",
       {{"meters", {{{"id", "mtr_1"}, {"name", "总表"}, {"ratio", 80}, {"price", 0.66}}}},
        {"readings",
         {{{"id", "rd_1"}, {"meterId", "mtr_1"}, {"date", "2026-01-05"}, {"value", 1217}}}},
        {"bills", {{{"id", "bl_1"}, {"meterId", "mtr_1"}, {"amount", 12.5}}}},
        {"balanceEntries", Json::array()},
        {"balances", {{"mtr_1", 12.5}}}},
       "bills",
       1},
      {"/api/seed/schedule", {{"items", {cell}}, {"deleted", Json::array()}}, "schedules", 1},
  };
  // Each seed is posted twice: the first post must import without a skipped flag, the second must
  // still answer ok but with skipped true and a non-empty reason.
  for (const auto& c : cases) {
    Reply first = client.post(c.path, c.body);
    EXPECT_EQ(first.json["ok"], true) << c.path;
    EXPECT_FALSE(first.json.contains("skipped")) << c.path;
    if (c.expected >= 0) {
      EXPECT_EQ(first.json[c.count_field], c.expected) << c.path;
    }
    Reply second = client.post(c.path, c.body);
    EXPECT_EQ(second.json["ok"], true) << c.path;
    EXPECT_EQ(second.json["skipped"], true) << c.path;
    EXPECT_FALSE(second.json.value("reason", "").empty()) << c.path;
  }
  // The default configuration carries what the screens fall back to.
  std::multiset<std::string> types;
  std::set<std::string> names;
  for (const auto& item : client.get("/api/app-config").json) {
    types.insert(item["type"].get<std::string>());
    names.insert(item["name"].get<std::string>());
  }
  EXPECT_EQ(types.count("store"), 2u);
  EXPECT_EQ(types.count("shift"), 4u);
  EXPECT_EQ(types.count("expense_category"), 6u);
  EXPECT_EQ(types.count("expense_item"), 16u);
  for (const char* name :
       {"诺维电竞", "澜岳电竞酒店", "网费收入", "商品进货", "早班", "网管", "营运部"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  EXPECT_EQ(ids("/api/purchases"), std::set<std::string>({"po_1"}));
  // A balance sent with the seed is not taken: the meter has no entries.
  EXPECT_EQ(client.get("/api/electric-balance").json["balances"]["mtr_1"], 0);
}

TEST_F(RecordsTest, ASyncPushIsWhatTheListsReadAfterwards) {
  auto income = [](const char* id, const char* date, int amount) {
    return Json{
        {"id", id}, {"date", date}, {"kind", "income"}, {"item", "网费收入"}, {"amount", amount}};
  };
  // The records are sent out of date order (fr_b, fr_a, fr_c), so the later read shows that the
  // list is sorted.
  Reply pushed = client.post("/api/sync/finance",
                             {{"records",
                               {income("fr_b", "2026-10-02", 20), income("fr_a", "2026-10-01", 10),
                                income("fr_c", "2026-10-03", 30)}},
                              {"deleted", Json::array()}});
  EXPECT_EQ(pushed.json["ok"], true);
  EXPECT_EQ(pushed.json["upserted"], 3);
  // Replaces fr_b's amount of 20 with 25 and deletes fr_c, which leaves fr_a at 10 and fr_b at 25.
  client.post("/api/sync/finance",
              {{"records", {income("fr_b", "2026-10-02", 25)}}, {"deleted", {"fr_c"}}});
  Json finance = client.get("/api/finance").json;
  ASSERT_EQ(finance.size(), 2u);
  EXPECT_EQ(finance[0]["id"], "fr_a");  // by date
  EXPECT_EQ(finance[1]["amount"], 25);  // replaced by id

  // An employee still on the schedule or payroll is not deleted: it comes back in `blocked`.
  client.post(
      "/api/sync/employees",
      {{"employees", {{{"id", "e_1"}, {"name", "张三"}}, {{"id", "e_2"}, {"name", "李四"}}}},
       {"deleted", Json::array()}});
  // The payslip names e_1, which keeps e_1 in use; e_2 has no payslip.
  client.post(
      "/api/sync/payslips",
      {{"payslips", {{{"id", "slip_2026-10_e_1"}, {"month", "2026-10"}, {"employeeId", "e_1"}}}},
       {"deleted", Json::array()}});
  // e_2 is removed, while e_1 is refused and reported in blocked.
  Reply removal = client.post("/api/sync/employees",
                              {{"employees", Json::array()}, {"deleted", {"e_1", "e_2"}}});
  EXPECT_EQ(removal.json["blocked"], Json({"e_1"}));
  EXPECT_EQ(ids("/api/employees"), std::set<std::string>({"e_1"}));
  // The direct delete route refuses the in-use employee as well.
  EXPECT_EQ(client.del("/api/employees/e_1").json["ok"], false);

  // Shared local-storage entries come back from the pull; overrides records never travel.
  client.post("/api/sync/push", {{"data",
                                  {{"norvale.theme", "dark"},
                                   {"norvale.finance.overrides", {{"added", Json::array()}}},
                                   {"other.key", 1}}},
                                 {"at", "2026-10-01T00:00:00Z"}});
  // other.key is also missing from the pull, so the expected object holds only the theme entry.
  EXPECT_EQ(client.get("/api/sync/pull").json["data"], Json({{"norvale.theme", "dark"}}));
}

TEST_F(RecordsTest, CollectionsCreatePatchToggleAndRefuseDeletesStillInUse) {
  Reply made = client.post("/api/suppliers", {{"name", "饮料批发"}});
  ASSERT_EQ(made.json["ok"], true);
  // No id was sent, so the id is the one the service assigned.
  std::string supplier = made.json["id"];
  EXPECT_EQ(client.put("/api/suppliers/" + supplier, {{"phone", "13800000000"}}).json["ok"], true);
  Json order = seed_order("po_9", supplier);
  // The order is posted with a status other than the seed's and still counts as a use of the
  // supplier.
  order["status"] = "草稿";
  ASSERT_EQ(client.post("/api/purchases", order).json["ok"], true);
  // used reports how many records still reference the supplier; here it is the single order po_9.
  Reply refused = client.del("/api/suppliers/" + supplier);
  EXPECT_EQ(refused.json["ok"], false);
  EXPECT_EQ(refused.json["used"], 1);
  // Removing the only referencing order frees the supplier for deletion.
  client.del("/api/purchases/po_9");
  EXPECT_EQ(client.del("/api/suppliers/" + supplier).json["ok"], true);

  // Accounts answer `sort_order`; toggles take `enabled`; ids with reserved characters work.
  std::string account = "acc_现金/1";
  ASSERT_EQ(client.post("/api/accounts", {{"id", account}, {"name", "现金"}, {"sortOrder", 3}})
                .json["ok"],
            true);
  // The account id percent-encoded as UTF-8, with the slash as %2F, so the service reads it as one
  // path segment and not two.
  std::string path = "/api/accounts/acc_%E7%8E%B0%E9%87%91%2F1";
  EXPECT_EQ(client.post(path + "/toggle", {{"enabled", false}}).json["ok"], true);
  Json stored;
  for (const auto& entry : client.get("/api/accounts").json) {
    if (entry["id"] == account) stored = entry;
  }
  ASSERT_TRUE(stored.is_object());
  // The account was sent as sortOrder and comes back as sort_order.
  EXPECT_EQ(stored["sort_order"], 3);
  EXPECT_EQ(stored["enabled"], false);

  // Clearing a payroll month keeps paid payslips (paid after their approval).
  client.post("/api/payslips", {{"id", "slip_a"}, {"month", "2026-09"}, {"status", "草稿"}});
  // slip_b is posted three times under the same id: pending, then draft with reviewedBy, then paid
  // with paidBy, so it reaches paid only after a review.
  Json paid = {{"id", "slip_b"}, {"month", "2026-09"}, {"status", "待审批"}};
  ASSERT_EQ(client.post("/api/payslips", paid).json["ok"], true);
  paid.merge_patch({{"status", "草稿"}, {"reviewedBy", "老板"}});
  ASSERT_EQ(client.post("/api/payslips", paid).json["ok"], true);
  paid.merge_patch({{"status", "已发放"}, {"paidBy", "老板"}});
  ASSERT_EQ(client.post("/api/payslips", paid).json["ok"], true);
  // Clears September: slip_a goes and the paid slip_b stays.
  client.del("/api/payslips/month/2026-09");
  EXPECT_EQ(ids("/api/payslips"), std::set<std::string>({"slip_b"}));

  // A decided hire application no longer keeps the initial password.
  Json payload = {
      {"name", "王五"}, {"createAccount", true}, {"username", "wangwu"}, {"password", "init-pass"}};
  // While the application is pending, the payload keeps the password it was sent with.
  client.post("/api/approvals",
              {{"id", "ap_1"}, {"type", "入职"}, {"status", "待审批"}, {"payload", payload}});
  EXPECT_EQ(client.get("/api/approvals").json[0]["payload"]["password"], "init-pass");
  // The same id is resent with a decided status and the same payload, and the stored payload loses
  // its password.
  client.post("/api/approvals",
              {{"id", "ap_1"}, {"type", "入职"}, {"status", "已通过"}, {"payload", payload}});
  EXPECT_FALSE(client.get("/api/approvals").json[0]["payload"].contains("password"));
}

TEST_F(RecordsTest, AMalformedBodyIsAnswered400AndWritesNothing) {
  for (const char* path :
       {"/api/employees", "/api/sync/finance", "/api/users", "/api/app-config"}) {
    // The body stops partway through an object, so it is not valid JSON.
    Reply reply = client.post_raw(path, "{\"id\": \"e_1\", \"name\": ");
    EXPECT_EQ(reply.status, 400) << path;
    EXPECT_EQ(reply.json["ok"], false) << path;
    EXPECT_FALSE(reply.json.value("error", "").empty()) << path;
  }
  EXPECT_EQ(client.send("PUT", "/api/employees/e_1", "[1,2").status, 400);
  // Valid JSON is still refused with 400 when the body is not an object.
  EXPECT_EQ(client.post_raw("/api/employees", "[1, 2]").status, 400);  // not an object
  EXPECT_EQ(client.get("/api/employees").json, Json::array());
  EXPECT_EQ(client.get("/api/finance").json, Json::array());
  // The one user left shows that the malformed /api/users post added nothing.
  EXPECT_EQ(client.get("/api/users").json.size(), 1u);
}

TEST_F(RecordsTest, DataSurvivesARestart) {
  client.post("/api/employees", {{"id", "e_7"}, {"name", "赵六"}});
  client.post("/api/seed/roles", Json::object());
  // A clean stop; start() then reopens the same directory.
  service->stop();
  start();
  EXPECT_EQ(ids("/api/employees"), std::set<std::string>({"e_7"}));
  // The five roles from the roles seed are still there after the restart.
  EXPECT_EQ(client.get("/api/roles").json.size(), 5u);
}

TEST_F(RecordsTest, KillingTheServiceDuringABurstLosesNoAcknowledgedWrite) {
  std::mutex mutex;
  std::set<std::string> acknowledged;
  // Read by every writer at the top of each loop; set only after the kill.
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // w is captured by value so each writer builds its own id prefix and no two writers send the
    // same id.
    writers.emplace_back([&, w] {
      // Each thread works on its own copy of the signed-in client.
      Client writer = client;
      for (int i = 0; !stop; ++i) {
        std::string id = "fr_" + std::to_string(w) + "_" + std::to_string(i);
        Reply reply = writer.post("/api/sync/finance", {{"records",
                                                         {{{"id", id},
                                                           {"date", "2026-10-01"},
                                                           {"kind", "income"},
                                                           {"item", "网费收入"},
                                                           {"amount", i + 1}}}},
                                                        {"deleted", Json::array()}});
        // Only a 200 reply whose body is an object with ok true counts as acknowledged; failed
        // posts after the kill are ignored.
        if (reply.status == 200 && reply.json.is_object() && reply.json.value("ok", false)) {
          std::lock_guard<std::mutex> lock(mutex);
          acknowledged.insert(id);
        }
      }
    });
  }
  // Polls every 50 ms under the lock until at least 50 writes are acknowledged.
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(mutex);
    if (acknowledged.size() >= 50) break;
  }
  // The process is killed while the writers still run, so requests are in flight when it dies.
  service->kill9();
  stop = true;
  for (auto& t : writers) t.join();

  start();
  std::set<std::string> stored = ids("/api/finance");
  // Every acknowledged id must be stored after the restart; ids that were never acknowledged may
  // or may not be there.
  for (const auto& id : acknowledged) EXPECT_TRUE(stored.count(id)) << id;
}

}  // namespace
}  // namespace norvale::testing
