// The settings shared across PCs (/sync/push, /sync/pull): only the shared keys are stored, with
// a size cap, and only from holders of system:config; the answer stays ok so that the queues
// pushed after it still go; a null value removes a key.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

Json push(const Client& client, const Json& data) {
  Reply reply = client.post("/api/sync/push", {{"data", data}, {"at", "2026-10-01T00:00:00Z"}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json["ok"], true) << reply.body;
  return reply.json;
}

class SharedSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<ServiceProcess>(dir.path());
    owner = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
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

  Json pulled() const {
    Reply reply = cashier.get("/api/sync/pull");
    EXPECT_EQ(reply.json["ok"], true) << reply.body;
    return reply.json["data"];
  }

  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  Client owner{0};
  Client cashier{0};
};

TEST_F(SharedSettingsTest, ACashiersPushStoresNothingAndListsTheKeysAsIgnored) {
  Json answer = push(cashier, {{"norvale.theme", "dark"},
                               {"norvale.prefs.columns", {"name"}},
                               {"norvale.assistant.workdir", "/tmp/x"}});
  EXPECT_EQ(answer["stored"], 0);
  EXPECT_EQ(answer["ignored"],
            Json({"norvale.assistant.workdir", "norvale.prefs.columns", "norvale.theme"}));
  EXPECT_EQ(pulled(), Json::object());

  // Nor can a cashier remove what the owner stored.
  push(owner, {{"norvale.theme", "dark"}});
  answer = push(cashier, {{"norvale.theme", nullptr}});
  EXPECT_EQ(answer["removed"], 0);
  EXPECT_EQ(answer["ignored"], Json({"norvale.theme"}));
  EXPECT_EQ(pulled(), Json({{"norvale.theme", "dark"}}));
}

TEST_F(SharedSettingsTest, AnOwnersPushStoresOnlySharedKeysWithinTheSizeCap) {
  const std::string big(16 * 1024, 'x');  // over the cap once quoted
  Json answer = push(owner, {{"norvale.theme", {{"accent", "pink"}}},
                             {"norvale.prefs.columns", {"name", "amount"}},
                             {"norvale.assistant.workdir", "/tmp/poison"},
                             {"norvale.auth.token", "stolen"},
                             {"norvale.api.base", "http://evil.example"},
                             {"norvale.finance.overrides", {{"added", Json::array()}}},
                             {"other.key", 1}});
  EXPECT_EQ(answer["stored"], 2);
  EXPECT_EQ(answer["refused"], Json::array());
  EXPECT_EQ(answer["ignored"],
            Json({"norvale.api.base", "norvale.assistant.workdir", "norvale.auth.token",
                  "norvale.finance.overrides", "other.key"}));
  const Json shared = {{"norvale.prefs.columns", {"name", "amount"}},
                       {"norvale.theme", {{"accent", "pink"}}}};
  EXPECT_EQ(pulled(), shared);

  // An over-size value is refused alone; the rest of the push is stored.
  answer = push(owner, {{"norvale.theme", big}, {"norvale.prefs.columns", {"name"}}});
  EXPECT_EQ(answer["stored"], 1);
  EXPECT_EQ(answer["refused"], Json({"norvale.theme"}));
  EXPECT_EQ(answer["ignored"], Json::array());
  EXPECT_EQ(pulled(),
            Json({{"norvale.prefs.columns", {"name"}}, {"norvale.theme", {{"accent", "pink"}}}}));
  // Just under the cap is fine.
  answer = push(owner, {{"norvale.theme", std::string(16 * 1024 - 2, 'y')}});
  EXPECT_EQ(answer["stored"], 1);
  EXPECT_EQ(answer["refused"], Json::array());
}

TEST_F(SharedSettingsTest, ANullValueRemovesAKey) {
  push(owner, {{"norvale.theme", "dark"}, {"norvale.prefs.columns", {"name"}}});
  Json answer = push(owner, {{"norvale.theme", nullptr}, {"norvale.assistant.workdir", nullptr}});
  EXPECT_EQ(answer["removed"], 1);
  EXPECT_EQ(answer["stored"], 0);
  EXPECT_EQ(answer["ignored"], Json({"norvale.assistant.workdir"}));
  EXPECT_EQ(pulled(), Json({{"norvale.prefs.columns", {"name"}}}));
  // Removing a key that is not stored changes nothing and is still fine.
  EXPECT_EQ(push(owner, {{"norvale.theme", nullptr}})["removed"], 0);
}

TEST_F(SharedSettingsTest, EntriesStoredBeforeTheRulesStayOutOfThePull) {
  // A database filled by an earlier version may hold any key; the pull answers shared keys only.
  push(owner, {{"norvale.theme", "dark"}});
  service->stop();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "norvale.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO shared_entries (key, value) "
                           "VALUES ('norvale.assistant.workdir', '\"/tmp/poison\"')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  service = std::make_unique<ServiceProcess>(dir.path());
  cashier = Client(service->port(), sign_in(service->port(), "cashier1", "cash-pass"));
  EXPECT_EQ(pulled(), Json({{"norvale.theme", "dark"}}));
}

}  // namespace
}  // namespace norvale::testing
