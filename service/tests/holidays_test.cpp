// Holiday data: the built-in 2025–2026 tables from the first start, and whole-year
// replacement by holders of system:config.
#include <gtest/gtest.h>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// Counts keys beginning with year, since rfind from position 0 matches only a prefix and the bool
// adds 0 or 1; "2025-01-28" counts for "2025".
size_t count_year(const Json& table, const std::string& year) {
  size_t n = 0;
  for (const auto& [date, _] : table.items()) n += date.rfind(year, 0) == 0;
  return n;
}

class HolidaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<ServiceProcess>(dir.path());
    owner = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
    // Roles are seeded and the cashier added, and both must succeed before the cashier signs in
    // with its own token.
    ASSERT_EQ(owner.post("/api/seed/roles", Json::object()).json["ok"], true);
    Reply added = owner.post("/api/users", {{"id", "u_cash"},
                                            {"username", "cashier1"},
                                            {"name", "收银"},
                                            {"role", "cashier"},
                                            {"store", "s1"},
                                            {"passwordHash", password_hash("cash-pass")}});
    ASSERT_EQ(added.json["ok"], true) << added.body;
    cashier = Client(service->port(), sign_in(service->port(), "cashier1", "cash-pass"));
  }

  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  Client owner{0};
  Client cashier{0};
};

TEST_F(HolidaysTest, EverySignedInUserReadsTheBuiltInTables) {
  // Reading needs any token but no particular permission.
  EXPECT_EQ(Client(service->port()).get("/api/holidays").status, 401);
  Reply reply = cashier.get("/api/holidays");
  ASSERT_EQ(reply.json["ok"], true) << reply.body;
  const Json& data = reply.json;
  // 61 legal days with 28 in 2025 leaves 33 in 2026.
  EXPECT_EQ(data["legal"].size(), 61u);
  EXPECT_EQ(data["workday"].size(), 11u);
  EXPECT_EQ(data["festival"].size(), 35u);
  EXPECT_EQ(count_year(data["legal"], "2025"), 28u);
  // updatedAt stays empty until a put replaces a year; after the put below it must be set.
  EXPECT_EQ(data["updatedAt"], "");

  const std::pair<const char*, const char*> legal[] = {
      {"2025-01-28", "除夕"}, {"2025-02-04", "春节"}, {"2025-06-02", "端午"},
      {"2025-10-06", "中秋"}, {"2026-02-16", "除夕"}, {"2026-02-23", "春节"},
      {"2026-06-21", "端午"}, {"2026-10-07", "国庆"}};
  // 2026-06-21 appears in legal and festival with different names, so the tables are kept apart.
  for (const auto& [date, name] : legal) EXPECT_EQ(data["legal"][date], name) << date;
  const std::pair<const char*, const char*> festival[] = {{"2026-02-10", "小年"},
                                                          {"2026-03-03", "元宵"},
                                                          {"2026-02-14", "情人节"},
                                                          {"2026-06-21", "父亲节"},
                                                          {"2025-01-22", "小年"}};
  for (const auto& [date, name] : festival) EXPECT_EQ(data["festival"][date], name) << date;
  EXPECT_FALSE(data["festival"].contains("2026-02-08"));
  EXPECT_FALSE(data["festival"].contains("2026-03-05"));
  for (const auto& [date, value] : data["workday"].items()) EXPECT_EQ(value, true) << date;
  // 2026-02-14 is both a workday and a festival date.
  EXPECT_EQ(data["workday"]["2026-02-14"], true);
}

TEST_F(HolidaysTest, APutReplacesTheYearsOfItsDatesAndKeepsTheOthers) {
  const Json before = owner.get("/api/holidays").json;

  // The cashier lacks the permission to replace holidays, so this is refused with an error
  // message.
  Reply refused = cashier.put("/api/holidays", {{"legal", {{"2027-01-01", "元旦"}}}});
  EXPECT_EQ(refused.json["ok"], false);
  EXPECT_FALSE(refused.json.value("error", "").empty());

  // Each bad body is refused as a whole.
  const Json bad[] = {
      {{"legal", {{"2027-02-30", "春节"}}}},
      {{"legal", {{"2027-1-01", "元旦"}}}},
      {{"legal", {{"元旦", "2027-01-01"}}}},
      {{"legal", {{"2027-01-01", "元旦"}, {"2027-13-01", "x"}}}},
      {{"legal", {{"2027-01-01", "  "}}}},
      {{"festival", {{"2027-02-14", 5}}}},
      {{"workday", {{"2027-02-07", false}}}},
      {{"workday", {{"2027-02-07", "true"}}}},
      {{"legal", Json::array()}},
      Json::object(),
  };
  for (const auto& body : bad) {
    Reply reply = owner.put("/api/holidays", body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["ok"], false) << body.dump();
    EXPECT_FALSE(reply.json.value("error", "").empty()) << body.dump();
  }
  // After all the refusals the tables are exactly as before.
  EXPECT_EQ(owner.get("/api/holidays").json, before);

  // " 春节 " is stored trimmed, and the one 2026 date makes 2026 part of the replacement.
  Reply put = owner.put(
      "/api/holidays",
      {{"legal", {{"2027-01-01", "元旦"}, {"2027-02-06", " 春节 "}, {"2026-01-01", "元旦"}}},
       {"workday", {{"2027-02-14", true}}},
       {"festival", {{"2027-02-14", "情人节"}}}});
  ASSERT_EQ(put.json["ok"], true) << put.body;
  // years lists the years of the body's dates, here 2026 and 2027.
  EXPECT_EQ(put.json["years"], Json({"2026", "2027"}));

  // The second pass stops the service, then starts a new one on the same directory, so the
  // replacement must have been written to disk.
  for (bool restarted : {false, true}) {
    if (restarted) {
      service.reset();
      service = std::make_unique<ServiceProcess>(dir.path());
      owner = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
    }
    Json after = owner.get("/api/holidays").json;
    EXPECT_FALSE(after["updatedAt"].get<std::string>().empty());
    // 2025 as before; 2026 only what the body holds; 2027 from the body.
    for (const char* table : {"legal", "workday", "festival"}) {
      EXPECT_EQ(count_year(after[table], "2025"), count_year(before[table], "2025")) << table;
    }
    // 2026 is replaced whole by the body's single legal date, so its workday and festival entries
    // go though the body sends none for them; legal ends at 28 + 1 + 2 = 31.
    EXPECT_EQ(count_year(after["legal"], "2026"), 1u);
    EXPECT_EQ(count_year(after["workday"], "2026"), 0u);
    EXPECT_EQ(count_year(after["festival"], "2026"), 0u);
    EXPECT_EQ(after["legal"]["2027-02-06"], "春节");
    EXPECT_EQ(after["workday"]["2027-02-14"], true);
    EXPECT_EQ(after["festival"]["2027-02-14"], "情人节");
    EXPECT_EQ(after["legal"].size(), 28u + 1u + 2u);
  }
}

}  // namespace
}  // namespace norvale::testing
