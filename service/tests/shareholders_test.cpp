// The shareholder family on the data service: who may read and write each resource (on the
// token's user), the ratio in force (replaced, future-dated, back-dated; the service's local
// date), the exact dividend split and its entries, the delete guard, unique names, the equity
// ledger's rules and the summary, payout accounts, batches and the marking of payout records.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// The service's refusal messages for missing view, edit and distribute rights, compared verbatim
// with the error field.
constexpr const char* kNoView = "没有查看股东信息的权限";
constexpr const char* kNoEdit = "没有管理股东档案的权限";
constexpr const char* kNoDistribute = "没有执行分红的权限";

// Wraps one item in a one-element array, the form that items take in request bodies.
Json one(const Json& item) {
  return Json::array({item});
}

// Converts yuan to whole fen, rounding to the nearest so that binary noise vanishes; e.g. 0.57 *
// 100 is 56.99999999999999 as a double and becomes 57.
std::int64_t fen(const Json& yuan) {
  return std::llround(yuan.get<double>() * 100);
}

// A local time zone whose date differs from UTC's right now (UTC+14 from 10:00 UTC, else
// UTC−12), so that a "today" taken from UTC would show.
struct Zone {
  // A POSIX TZ string handed to the service as its TZ.
  std::string tz;
  // The zone's offset east of UTC, used by local_date to compute the service's date.
  int offset_hours;
};
// POSIX TZ signs are inverted: "XYZ-14" is 14 hours ahead of UTC and "XYZ+12" is 12 hours behind.
// From 10:00 UTC, UTC+14 is already on the next day; before 10:00, UTC−12 is still on the previous
// day.
Zone zone_off_utc() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return utc.tm_hour >= 10 ? Zone{"XYZ-14", 14} : Zone{"XYZ+12", -12};
}

// The date `days` after today in the zone, YYYY-MM-DD.
std::string local_date(const Zone& zone, int days = 0) {
  // Shifts the current time by the offset and by whole days, then formats it with gmtime_r, so the
  // test host's own TZ never affects the result.
  std::time_t at = std::time(nullptr) + zone.offset_hours * 3600 + days * 86400;
  std::tm parts{};
  gmtime_r(&at, &parts);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &parts);
  return buffer;
}

// The service runs with TZ set to the chosen zone. manager1 gets the built-in manager role and
// editor1 a custom role with only shareholder view and edit; ASSERT_NO_FATAL_FAILURE stops SetUp
// if seeding the roles fails.
class ShareholdersTest : public ServiceWithUsers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start({{"TZ", zone.tz}}));
    add_user("manager1", "manager");
    add_user("editor1", custom_role("股东档案员", {"shareholder:view", "shareholder:edit"}));
  }

  // Answers the id of a successful create, or "" after recording the refusal together with the
  // body.
  std::string created(const Reply& reply) {
    EXPECT_EQ(reply.json["ok"], true) << reply.body;
    return reply.json.value("id", "");
  }

  // Default names carry a running number, because the service refuses duplicate names.
  std::string holder(const std::string& name = "") {
    return created(owner.post("/api/shareholders",
                              {{"name", name.empty() ? "股东" + std::to_string(++serial) : name}}));
  }
  // effectiveFrom and storeId are sent only when given, so empty arguments exercise the service's
  // defaults.
  void ratio(const std::string& id, double value, const std::string& from = "",
             const std::string& store = "") {
    Json body = {{"shareholderId", id}, {"ratio", value}};
    if (!from.empty()) body["effectiveFrom"] = from;
    if (!store.empty()) body["storeId"] = store;
    created(owner.post("/api/share-ratios", body));
  }
  std::string entry(const std::string& id, const std::string& kind, double amount,
                    const std::string& date = "2026-03-01") {
    return created(
        owner.post("/api/equity-ledger",
                   {{"shareholderId", id}, {"kind", kind}, {"amount", amount}, {"date", date}}));
  }

  // Reads a list as the owner. find() searches it by id and answers a null Json when the id is
  // absent, which tests compare with Json().
  Json list(const std::string& path) { return owner.get("/api/" + path).json; }
  Json find(const std::string& path, const std::string& id) {
    for (const auto& record : list(path)) {
      if (record.value("id", "") == id) return record;
    }
    return Json();
  }
  // Everything the family holds, as the owner reads it.
  Json state() {
    // The snapshot's indexes are 0 shareholders, 1 ratios, 2 ledger, 3 payout accounts, 4 payout
    // records; comparing two snapshots proves a refused request wrote nothing.
    return Json::array({list("shareholders"), list("share-ratios"), list("equity-ledger"),
                        list("payout-accounts"), list("payout-records")});
  }

  // The zone is chosen when the fixture is constructed, before SetUp passes it to the service.
  Zone zone = zone_off_utc();
  int serial = 0;
};

// Each user runs every case; a case passes when its need is among the user's rights and the
// request succeeds, or when it is missing and the request is refused with no change.
TEST_F(ShareholdersTest, EveryResourceIsJudgedOnTheTokensUser) {
  // Something to read in every list.
  const std::string base = holder();
  ratio(base, 100);
  entry(base, "draw", 10);
  // Gives the payout-accounts list something to show, so an empty list can only mean a refusal.
  created(owner.post("/api/payout-accounts",
                     {{"ownerId", base}, {"channel", "wechat"}, {"accountNo", "wx-1"}}));
  // Gives the payout-records list something to show.
  created(owner.post("/api/payout-batch",
                     {{"date", "2026-03-01"},
                      {"items", one({{"ownerId", base}, {"amount", 1}, {"channel", "wechat"}})}}));

  // Each call of the returned factory creates a fresh record as the owner and answers its path, so
  // one user's delete or update never removes the next user's target. The body and path are
  // copied, because the factory runs later.
  auto record_of = [&](const std::string& path, const Json& body) {
    return [=, this] { return path + "/" + created(owner.post(path, body)); };
  };
  auto fresh_holder = [&] { return "/api/shareholders/" + holder(); };
  // Distributing 1 as the owner writes ledger entries of kind distribution; the first entry's path
  // is the one deleted.
  auto distribution_entry = [&] {
    Reply reply = owner.post("/api/equity-distribute", {{"total", 1}});
    return "/api/equity-ledger/" + reply.json["entries"][0].value("id", "");
  };
  // A fresh payout record of 2 in cash, addressed by the first id the batch answers.
  auto fresh_record = [&] {
    Reply reply =
        owner.post("/api/payout-batch",
                   {{"items", one({{"ownerId", base}, {"amount", 2}, {"channel", "cash"}})}});
    return "/api/payout-records/" + reply.json["ids"][0].get<std::string>();
  };
  // A factory that always answers the same path.
  auto fixed = [](std::string path) { return [path] { return path; }; };

  // The right a case requires; EditAndDistribute is deleting a distribution entry, which needs
  // both edit and distribute.
  enum class Need { View, Edit, Distribute, EditAndDistribute };
  struct Case {
    const char* method;
    std::function<std::string()> path;
    Json body;
    Need need;
  };
  const Json draw = {{"shareholderId", base}, {"kind", "draw"}, {"amount", 5}};
  const Json account = {{"ownerId", base}, {"channel", "alipay"}, {"accountNo", "a@b"}};
  const std::vector<Case> cases = {
      {"GET", fixed("/api/shareholders"), nullptr, Need::View},
      {"GET", fixed("/api/share-ratios"), nullptr, Need::View},
      {"GET", fixed("/api/equity-ledger"), nullptr, Need::View},
      {"GET", fixed("/api/equity-summary"), nullptr, Need::View},
      {"GET", fixed("/api/payout-accounts"), nullptr, Need::View},
      {"GET", fixed("/api/payout-records?limit=500"), nullptr, Need::View},
      {"POST", fixed("/api/shareholders"), {{"name", "新股东"}}, Need::Edit},
      {"PUT", fresh_holder, {{"note", "改了"}}, Need::Edit},
      {"POST", [&] { return fresh_holder() + "/toggle"; }, Json::object(), Need::Edit},
      {"DELETE", fresh_holder, nullptr, Need::Edit},
      {"POST", fixed("/api/share-ratios"), {{"shareholderId", base}, {"ratio", 100}}, Need::Edit},
      {"POST", fixed("/api/equity-ledger"), draw, Need::Edit},
      {"DELETE", record_of("/api/equity-ledger", draw), nullptr, Need::Edit},
      {"DELETE", distribution_entry, nullptr, Need::EditAndDistribute},
      {"POST", fixed("/api/payout-accounts"), account, Need::Edit},
      {"PUT", record_of("/api/payout-accounts", account), {{"accountNo", "c@d"}}, Need::Edit},
      {"DELETE", record_of("/api/payout-accounts", account), nullptr, Need::Edit},
      {"POST", fixed("/api/equity-distribute"), {{"total", 10}}, Need::Distribute},
      {"POST",
       fixed("/api/payout-batch"),
       {{"items", one({{"ownerId", base}, {"amount", 3}, {"channel", "bank"}})}},
       Need::Distribute},
      {"PUT", fresh_record, {{"status", "已转账"}}, Need::Distribute},
  };
  // In this test's expectations, manager1 holds none of the shareholder rights and editor1 only
  // view and edit.
  const std::map<std::string, std::set<Need>> rights = {
      {"admin", {Need::View, Need::Edit, Need::Distribute, Need::EditAndDistribute}},
      {"manager1", {}},
      {"editor1", {Need::View, Need::Edit}},
  };

  for (const auto& [user, held] : rights) {
    Client client = as(user);
    for (const auto& c : cases) {
      // The path factory runs before the snapshot, so the owner's setup writes are not counted
      // against the request under test.
      std::string path = c.path();
      Json body = c.body;
      // The owner's id in the body changes nothing.
      if (body.is_object()) body["operatorId"] = "u_admin";
      // The user's suffix keeps each permitted create's name unique, so a duplicate-name refusal
      // cannot hide the rights check.
      if (body.contains("name")) body["name"] = "新股东 " + user;
      Json before = state();
      Reply reply = client.send(c.method, path, body.is_null() ? "" : body.dump());
      SCOPED_TRACE(user + " " + c.method + " " + path + ": " + reply.body);
      // Refusals still come back with HTTP 200; the refusal shows only in the body.
      ASSERT_EQ(reply.status, 200);
      bool allowed = held.count(c.need) > 0;
      // List endpoints answer an array, which is empty when viewing is refused, since base
      // guarantees content. The summary answers an object carrying ok.
      if (c.need == Need::View) {
        if (path == "/api/equity-summary") {
          EXPECT_EQ(reply.json["ok"], allowed);
          if (allowed) {
            EXPECT_FALSE(reply.json["shareholders"].empty());
          } else {
            EXPECT_EQ(reply.json["error"], kNoView);
          }
        } else {
          ASSERT_TRUE(reply.json.is_array());
          EXPECT_EQ(reply.json.empty(), !allowed);
        }
        continue;
      }
      EXPECT_EQ(reply.json["ok"], allowed);
      if (allowed) continue;
      // A user with Edit gets the special message when deleting a distribution entry and
      // kNoDistribute for distribute cases; a user without Edit gets kNoDistribute for distribute
      // cases and kNoEdit for everything else. E.g. editor1 deleting a distribution entry gets the
      // special message, and manager1 doing the same gets kNoEdit.
      const char* error = held.count(Need::Edit)       ? (c.need == Need::EditAndDistribute
                                                              ? "删除分红记录需要「执行分红」权限"
                                                              : kNoDistribute)
                          : c.need == Need::Distribute ? kNoDistribute
                                                       : kNoEdit;
      EXPECT_EQ(reply.json["error"], error);
      // A refusal must leave all five lists exactly as they were.
      EXPECT_EQ(state(), before);
    }
  }
}

TEST_F(ShareholdersTest, SharesCarryOnlyTheRatioInForceOnTheServicesLocalDate) {
  const std::string today = local_date(zone);
  // A ratio posted without a date takes effect today, the service's local date.
  const std::string first = holder();
  ratio(first, 10);
  // An undated ratio must carry the zone's date; the zone always differs from UTC's date, so a UTC
  // "today" would fail here.
  EXPECT_EQ(find("shareholders", first)["ratios"][0]["effectiveFrom"], today);

  // One ratio post: day is counted from today, and store "" means no storeId is sent.
  struct Post {
    double ratio;
    int day;  // days after today
    const char* store;
  };
  struct Case {
    const char* what;
    std::vector<Post> posts;
    // The ratio values expected in the shareholder's ratios field, in the order returned.
    std::vector<double> in_force;  // newest first
  };
  // In the per-store case, s2 has 15 dated three days back and 5 dated nine days back, so 15 is in
  // force for s2. The record without a store has 40 dated one day back, so 40 comes first as the
  // newer date.
  const Case cases[] = {
      {"a new ratio replaces the old one", {{10, 0, ""}, {40, 0, ""}}, {40}},
      {"a future-dated ratio waits for its day", {{30, 0, ""}, {60, 1, ""}}, {30}},
      {"only a future-dated ratio: none yet", {{60, 3, ""}}, {}},
      {"a back-dated ratio counts at once", {{60, 2, ""}, {20, -5, ""}}, {20}},
      {"a back-dated ratio leaves a later-dated one in force", {{30, -1, ""}, {20, -5, ""}}, {30}},
      {"a later ratio dated like the earlier one", {{45, -2, ""}, {25, -2, ""}}, {25}},
      {"one record per store, newest first",
       {{15, -3, "s2"}, {40, -1, ""}, {5, -9, "s2"}},
       {40, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = holder();
    for (const auto& post : c.posts) ratio(id, post.ratio, local_date(zone, post.day), post.store);
    Json ratios = find("shareholders", id)["ratios"];
    ASSERT_EQ(ratios.size(), c.in_force.size()) << ratios.dump();
    for (size_t i = 0; i < ratios.size(); ++i) EXPECT_EQ(ratios[i]["ratio"], c.in_force[i]);
    // Every record is kept for history.
    size_t kept = 0;
    // Counts every ratio record this shareholder has, in force or not, by adding each comparison
    // result as 0 or 1.
    for (const auto& record : list("share-ratios")) kept += record["shareholderId"] == id;
    EXPECT_EQ(kept, c.posts.size());
  }

  // Ratios are kept to four decimals and checked.
  const std::string fine = holder();
  // 33.33335 is expected back as 33.3334, kept to four decimals.
  ratio(fine, 33.33335);
  EXPECT_EQ(find("shareholders", fine)["ratios"][0]["ratio"], 33.3334);
  // Below 0, above 100, a string and null all get the same range message.
  for (const Json& bad : {Json(-0.01), Json(100.01), Json("40"), Json(nullptr)}) {
    Reply reply = owner.post("/api/share-ratios", {{"shareholderId", fine}, {"ratio", bad}});
    EXPECT_EQ(reply.json["error"], "持股比例必须在 0~100 之间") << bad.dump();
  }
  // An unknown shareholder, a negative capital and an impossible calendar day each have their own
  // message.
  const std::pair<Json, const char*> refused[] = {
      {{{"shareholderId", "sh_nobody"}, {"ratio", 10}}, "股东不存在"},
      {{{"shareholderId", fine}, {"ratio", 10}, {"capital", -1}}, "出资额不能为负数"},
      {{{"shareholderId", fine}, {"ratio", 10}, {"effectiveFrom", "2026-02-30"}},
       "生效日期格式不正确"},
  };
  for (const auto& [body, error] : refused) {
    EXPECT_EQ(owner.post("/api/share-ratios", body).json["error"], error) << body.dump();
  }
}

TEST_F(ShareholdersTest, DistributeSplitsTheTotalExactlyInOneBatch) {
  // Holders left enabled by the previous case; each case disables them first, so only its own
  // holders share the total.
  std::vector<std::string> enabled;  // every case starts with its own shareholders only
  struct Case {
    const char* what;
    double total;
    std::vector<double> ratios;  // a negative ratio: a disabled shareholder with that ratio
    std::vector<std::optional<double>> amounts;  // nothing: no entry
  };
  // In the three-way case, 10000 fen split three ways gives 3333 fen each plus 1 fen left, which
  // goes to the last holder (33.34). Ratios summing to 80 are scaled: 40/80 of 100 is 50, 30/80 is
  // 37.5, 10/80 is 12.5. With 0.01 over 1/1/1 only the last holder gets the single fen, and
  // holders with no amount get no entry. In the last case, 99999999999999 fen times a four-decimal
  // ratio goes beyond 2^53.
  const Case cases[] = {
      {"1.15 over 50/50", 1.15, {50, 50}, {0.58, 0.57}},
      {"the remainder skips a ratio of 0 in last place", 100.01, {50, 50, 0}, {50.01, 50.0, {}}},
      {"100 over three equal ratios", 100, {20, 20, 20}, {33.33, 33.33, 33.34}},
      {"ratios summing to 80", 100, {40, 30, 10}, {50, 37.5, 12.5}},
      {"a disabled shareholder takes no part", 100, {50, -50, 50}, {50, {}, 50}},
      {"0.01 over three", 0.01, {1, 1, 1}, {{}, {}, 0.01}},
      {"a total near the largest, beyond 2^53 in products",
       999999999999.99,
       {33.3333, 33.3333, 33.3334},
       {333333000000.0, 333333000000.0, 333333999999.99}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Toggling flips enabled; these holders are currently enabled, so each toggle disables one.
    for (const auto& id : enabled)
      owner.post("/api/shareholders/" + id + "/toggle", Json::object());
    enabled.clear();
    std::vector<std::string> ids;
    for (double r : c.ratios) {
      ids.push_back(holder());
      // A ratio of 0 posts no ratio at all; a negative one posts its absolute value and the holder
      // is then disabled.
      if (r != 0) ratio(ids.back(), std::fabs(r));
      if (r < 0) {
        owner.post("/api/shareholders/" + ids.back() + "/toggle", Json::object());
      } else {
        enabled.push_back(ids.back());
      }
    }
    // The ledger size before the distribution, used to check that exactly the answered entries
    // were added.
    const size_t before = list("equity-ledger").size();
    Reply reply = owner.post("/api/equity-distribute",
                             {{"total", c.total}, {"date", "2026-06-30"}, {"note", "年中分红"}});
    ASSERT_EQ(reply.json["ok"], true) << reply.body;
    const std::string batch = reply.json.value("batchId", "");
    EXPECT_FALSE(batch.empty());

    // The answered entries: one per shareholder with an amount, adding up to the total.
    std::map<std::string, Json> answered;
    std::int64_t sum = 0;
    // Entries are keyed by shareholder, and their fen amounts must add up to the total in fen.
    for (const auto& e : reply.json["entries"]) {
      answered[e["shareholderId"]] = e;
      sum += fen(e["amount"]);
    }
    EXPECT_EQ(sum, std::llround(c.total * 100));
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(i);
      // An entry must exist exactly when the case expects an amount for that holder.
      ASSERT_EQ(answered.count(ids[i]) > 0, c.amounts[i].has_value()) << reply.body;
      if (!c.amounts[i]) continue;
      const Json& e = answered[ids[i]];
      EXPECT_EQ(fen(e["amount"]), std::llround(*c.amounts[i] * 100));
      // Each entry carries the ratio it was split by and the holder's current name.
      EXPECT_EQ(e["ratio"], std::fabs(c.ratios[i]));
      EXPECT_EQ(e["name"], find("shareholders", ids[i])["name"]);
      // …as stored in the ledger.
      Json stored = find("equity-ledger", e["id"]);
      EXPECT_EQ(stored["kind"], "distribution");
      EXPECT_EQ(stored["batchId"], batch);
      EXPECT_EQ(stored["amount"], e["amount"]);
      EXPECT_EQ(stored["shareholderId"], ids[i]);
      EXPECT_EQ(stored["date"], "2026-06-30");
      EXPECT_EQ(stored["note"], "年中分红");
      // createdBy is the service's name for the token's user, not a value taken from the request.
      EXPECT_EQ(stored["createdBy"], "老板");
    }
    EXPECT_EQ(list("equity-ledger").size(), before + answered.size());
  }

  // Refusals write nothing.
  for (const auto& id : enabled) owner.post("/api/shareholders/" + id + "/toggle", Json::object());
  // The previous case's holders are disabled, so these four new ones, still without ratios,
  // trigger the all-zero refusal.
  const std::string a = holder(), b = holder(), c3 = holder(), d = holder();
  const Json before = state();
  EXPECT_EQ(owner.post("/api/equity-distribute", {{"total", 100}}).json["error"],
            "所有股东持股比例都是 0，无法分红");
  for (const auto& [id, r] :
       std::vector<std::pair<std::string, double>>{{a, 30}, {b, 30}, {c3, 30}, {d, 10}}) {
    ratio(id, r);
  }
  const Json with_ratios = state();
  // A zero, negative, below-half-a-fen, string or null total gets the same message.
  for (const Json& total : {Json(0), Json(-5), Json(0.004), Json("100"), Json(nullptr)}) {
    EXPECT_EQ(owner.post("/api/equity-distribute", {{"total", total}}).json["error"],
              "分红总额必须大于 0")
        << total.dump();
  }
  // 0.05 over 30/30/30/10: rounding up the first three (0.015 each) would leave −0.01.
  EXPECT_EQ(owner.post("/api/equity-distribute", {{"total", 0.05}}).json["error"],
            "分红总额太小，按持股比例取整到分后无法分配");
  // Month 13 is refused as a bad date.
  EXPECT_EQ(
      owner.post("/api/equity-distribute", {{"total", 5}, {"date", "2026-13-01"}}).json["error"],
      "日期格式不正确");
  // None of the refusals wrote anything, and the ledger is the same before and after the ratios
  // were posted.
  EXPECT_EQ(state(), with_ratios);
  EXPECT_EQ(before[2], with_ratios[2]);
}

TEST_F(ShareholdersTest, NamesAreUniqueAndShareholdersWithEntriesStay) {
  const std::string a = holder("张三"), b = holder("李四");
  // Duplicates are detected after trimming, including a trailing full-width space. A blank or
  // missing name is refused, and a leap day in a year without one is refused.
  const std::pair<Json, const char*> creates[] = {
      {{{"name", "张三"}}, "股东「张三」已存在"},
      {{{"name", " 张三　"}}, "股东「张三」已存在"},
      {{{"name", "  "}}, "股东姓名不能为空"},
      {Json::object(), "股东姓名不能为空"},
      {{{"name", "王五"}, {"joinDate", "2026-02-29"}}, "加入日期格式不正确"},
  };
  for (const auto& [body, error] : creates) {
    EXPECT_EQ(owner.post("/api/shareholders", body).json["error"], error) << body.dump();
  }
  // A rename onto another holder's name, a null name and a non-string name are refused on update.
  const std::pair<Json, const char*> updates[] = {
      {{{"name", "张三"}}, "股东「张三」已存在"},
      {{{"name", nullptr}}, "股东姓名不能为空"},
      {{{"name", 5}}, "name 必须是文字"},
  };
  for (const auto& [body, error] : updates) {
    EXPECT_EQ(owner.put("/api/shareholders/" + b, body).json["error"], error) << body.dump();
  }
  EXPECT_EQ(owner.put("/api/shareholders/sh_nobody", {{"note", "x"}}).json["error"], "股东不存在");
  EXPECT_EQ(owner.post("/api/shareholders/sh_nobody/toggle", Json::object()).json["error"],
            "股东不存在");

  // Keeping one's own name is fine; only name, phone, joinDate and note change.
  Reply put = owner.put("/api/shareholders/" + b, {{"name", " 李四 "},
                                                   {"phone", "13800000000"},
                                                   {"joinDate", "2026-01-05"},
                                                   {"enabled", false},
                                                   {"storeId", "s2"},
                                                   {"id", "sh_other"},
                                                   {"ratios", Json::array({{{"ratio", 99}}})}});
  // enabled, storeId, id and ratios in the update body are expected to be ignored.
  ASSERT_EQ(put.json["ok"], true) << put.body;
  // The name comes back trimmed, while storeId keeps s1, enabled stays true and ratios stay empty
  // despite the body.
  Json stored = find("shareholders", b);
  EXPECT_EQ(stored["name"], "李四");
  EXPECT_EQ(stored["phone"], "13800000000");
  EXPECT_EQ(stored["joinDate"], "2026-01-05");
  EXPECT_EQ(stored["enabled"], true);
  EXPECT_EQ(stored["storeId"], "s1");
  EXPECT_EQ(stored["ratios"], Json::array());
  // A null phone removes the field instead of storing null.
  EXPECT_EQ(owner.put("/api/shareholders/" + b, {{"phone", nullptr}}).json["ok"], true);
  EXPECT_FALSE(find("shareholders", b).contains("phone"));

  // The toggle answers the new enabled state.
  Reply toggled = owner.post("/api/shareholders/" + b + "/toggle", Json::object());
  EXPECT_EQ(toggled.json["enabled"], false);
  EXPECT_EQ(find("shareholders", b)["enabled"], false);

  // A shareholder with entries stays (disable it instead); without them it goes with its
  // ratio records and payout accounts.
  ratio(a, 60);
  // A payout account, which must not block the delete but must go along with the holder.
  created(owner.post("/api/payout-accounts", {{"ownerId", a}, {"channel", "alipay"}}));
  const std::string draw = entry(a, "draw", 100);
  entry(a, "repay", 100);
  // Only ledger entries block the delete: the answer counts them in used, here the draw and the
  // repay, while the ratio and the account do not count.
  Reply refused = owner.del("/api/shareholders/" + a);
  EXPECT_EQ(refused.json["ok"], false);
  EXPECT_EQ(refused.json["error"], "该股东还有 2 条往来流水，不能删除；如不再参与请改为「停用」");
  EXPECT_EQ(refused.json["used"], 2);
  // Deleting every ledger entry, including the draw, clears the way; the shareholder's delete then
  // also removes its ratio records and payout accounts.
  for (const auto& e : list("equity-ledger"))
    owner.del("/api/equity-ledger/" + e["id"].get<std::string>());
  EXPECT_EQ(owner.del("/api/shareholders/" + a).json["ok"], true);
  EXPECT_EQ(find("shareholders", a), Json());
  EXPECT_EQ(list("share-ratios"), Json::array());
  EXPECT_EQ(list("payout-accounts"), Json::array());
  // Deleting something already gone still answers ok, for a shareholder and for a ledger entry
  // alike.
  EXPECT_EQ(owner.del("/api/shareholders/" + a).json["ok"], true);  // gone already
  EXPECT_EQ(owner.del("/api/equity-ledger/" + draw).json["ok"], true);
}

TEST_F(ShareholdersTest, TheLedgerTakesOnlyPrincipalMovementsAndSumsThem) {
  const std::string a = holder("张三"), b = holder("李四");
  // Distributions enter the ledger only through distribute. An unknown kind is refused, and so is
  // an amount that is zero, negative, below half a fen or a string, as well as an unknown holder
  // and a leap day in a year without one.
  const std::pair<Json, const char*> refused[] = {
      {{{"shareholderId", a}, {"kind", "distribution"}, {"amount", 10}},
       "分红只能通过「执行分红」记账"},
      {{{"shareholderId", a}, {"kind", "gift"}, {"amount", 10}}, "未知的流水类型"},
      {{{"shareholderId", a}, {"kind", "draw"}, {"amount", 0}}, "金额必须大于 0"},
      {{{"shareholderId", a}, {"kind", "draw"}, {"amount", -3}}, "金额必须大于 0"},
      {{{"shareholderId", a}, {"kind", "draw"}, {"amount", 0.004}}, "金额必须大于 0"},
      {{{"shareholderId", a}, {"kind", "draw"}, {"amount", "12"}}, "金额必须大于 0"},
      {{{"shareholderId", "sh_nobody"}, {"kind", "draw"}, {"amount", 10}}, "股东不存在"},
      {{{"shareholderId", a}, {"kind", "draw"}, {"amount", 10}, {"date", "2025-02-29"}},
       "日期格式不正确"},
  };
  for (const auto& [body, error] : refused) {
    EXPECT_EQ(owner.post("/api/equity-ledger", body).json["error"], error) << body.dump();
  }
  EXPECT_EQ(list("equity-ledger"), Json::array());

  // The service stamps who posted it, rounds to the fen, and dates it today when undated.
  const std::string undated =
      created(owner.post("/api/equity-ledger", {{"shareholderId", a},
                                                {"kind", "capital"},
                                                {"amount", 200000.005},
                                                {"createdBy", "别人"},
                                                {"operatorId", "u_manager1"}}));
  // The body's createdBy and operatorId are ignored; 200000.005 is rounded to the fen as
  // 200000.01, and the missing date becomes the service's local today.
  Json stored = find("equity-ledger", undated);
  EXPECT_EQ(stored["amount"], 200000.01);
  EXPECT_EQ(stored["createdBy"], "老板");
  EXPECT_EQ(stored["date"], local_date(zone));
  EXPECT_FALSE(stored.value("createdAt", "").empty());

  // j1 shares d1's date but is posted after it, which tests the tie-break on posting order.
  const std::string d1 = entry(a, "draw", 300, "2026-03-01");
  const std::string r1 = entry(a, "repay", 100.5, "2026-04-01");
  const std::string j1 = entry(a, "adjust", 49.5, "2026-03-01");
  const std::string d2 = entry(b, "draw", 20, "2026-05-01");
  ratio(a, 50);
  ratio(b, 50);
  // The distribution, dated before every other entry, puts 0.58 to a and 0.57 to b, as in the 1.15
  // split above.
  ASSERT_EQ(
      owner.post("/api/equity-distribute", {{"total", 1.15}, {"date", "2026-02-01"}}).json["ok"],
      true);

  // By date, newest first, then newest posted first.
  std::vector<std::string> dates;
  std::vector<std::string> order;
  for (const auto& e : list("equity-ledger")) {
    dates.push_back(e["date"]);
    order.push_back(e["id"]);
  }
  // Sorted ascending when read backwards means the dates run newest first.
  EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend()));
  // The undated entry carries the service's today, the newest date, so it comes first.
  EXPECT_EQ(order[0], undated);
  EXPECT_EQ(order[1], d2);
  EXPECT_EQ(order[2], r1);
  // j1 was posted after d1 with the same date, so it is listed first.
  EXPECT_EQ(order[3], j1);  // posted after d1, same date
  EXPECT_EQ(order[4], d1);

  // Outstanding is draws minus repays minus adjusts: for a, 300 − 100.5 − 49.5 = 150, and for b,
  // 20. Capital and distributions are reported apart from it, and totals add up the two holders.
  Json summary = owner.get("/api/equity-summary").json;
  ASSERT_EQ(summary["ok"], true);
  const Json expected_a = {{"shareholderId", a},   {"name", "张三"},     {"enabled", true},
                           {"capital", 200000.01}, {"draws", 300},       {"repays", 100.5},
                           {"adjusts", 49.5},      {"outstanding", 150}, {"distributions", 0.58}};
  EXPECT_EQ(summary["shareholders"][0], expected_a);
  EXPECT_EQ(summary["shareholders"][1]["outstanding"], 20);
  EXPECT_EQ(summary["shareholders"][1]["distributions"], 0.57);
  const Json totals = {{"capital", 200000.01}, {"draws", 320},       {"repays", 100.5},
                       {"adjusts", 49.5},      {"outstanding", 170}, {"distributions", 1.15}};
  EXPECT_EQ(summary["totals"], totals);
}

TEST_F(ShareholdersTest, PayoutBatchesAreCheckedWholeAndRecordsMarkedTransferred) {
  const std::string a = holder("张三"), b = holder("李四");
  // ownerName is a placeholder; the stored record is expected to carry the holder's own name
  // instead.
  auto item = [](const std::string& owner_id, const Json& amount, const char* channel) {
    return Json{{"ownerKind", "shareholder"},
                {"ownerId", owner_id},
                {"ownerName", "随便"},
                {"amount", amount},
                {"channel", channel}};
  };
  // Items are numbered from 1 in the messages, and one bad item refuses the whole batch, so no
  // record is written.
  const std::pair<Json, const char*> refused[] = {
      {Json::array(), "转账清单为空"},
      {Json::array({item(a, 10, "alipay"), item("sh_nobody", 10, "alipay")}),
       "第 2 项：股东不存在"},
      {one(item(a, 0, "alipay")), "第 1 项：金额必须大于 0"},
      {one(item(a, "10", "alipay")), "第 1 项：金额必须大于 0"},
      {Json::array({item(a, 10, "alipay"), item(b, 10, "paypal")}),
       "第 2 项：收款方式不正确（alipay、wechat、bank、cash）"},
      {one({{"ownerKind", "employee"}, {"ownerId", a}, {"amount", 10}, {"channel", "cash"}}),
       "第 1 项：收款人类型不正确"},
  };
  for (const auto& [items, error] : refused) {
    Reply reply = owner.post("/api/payout-batch", {{"scene", "dividend"}, {"items", items}});
    EXPECT_EQ(reply.json["error"], error) << items.dump();
  }
  EXPECT_EQ(list("payout-records"), Json::array());

  // 50.005 is expected to be stored as 50.01.
  Json with_account = item(a, 50.005, "alipay");
  with_account["accountNo"] = "zhangsan@example.com";
  with_account["accountName"] = "张三";
  with_account["note"] = "年中分红";
  Reply batch = owner.post("/api/payout-batch",
                           {{"scene", "dividend"},
                            {"date", "2026-06-30"},
                            {"items", Json::array({with_account, item(b, 50, "wechat")})}});
  ASSERT_EQ(batch.json["ok"], true) << batch.body;
  EXPECT_EQ(batch.json["count"], 2);
  Json records = owner.get("/api/payout-records?limit=500").json;
  ASSERT_EQ(records.size(), 2u);
  // Records are listed newest first, so b's record, posted second in the same batch, comes before
  // a's.
  EXPECT_EQ(records[0]["ownerId"], b);  // newest first
  const Json& first = records[1];
  EXPECT_EQ(first["batchId"], batch.json["batchId"]);
  EXPECT_EQ(first["ownerName"], "张三");
  EXPECT_EQ(first["amount"], 50.01);
  EXPECT_EQ(first["status"], "待转账");
  EXPECT_EQ(first["accountNo"], "zhangsan@example.com");
  EXPECT_EQ(first["date"], "2026-06-30");
  EXPECT_EQ(first["scene"], "dividend");
  // limit caps how many records are answered.
  EXPECT_EQ(owner.get("/api/payout-records?limit=1").json.size(), 1u);

  // Marking as transferred, and back.
  const std::string id = first["id"];
  const std::string path = "/api/payout-records/" + id;
  // Marking a record transferred stores paidAt as given and paidBy as the service's name for the
  // token's user. Going back to pending removes paidAt, marking again without paidAt gets one
  // filled in, and any other status is refused.
  EXPECT_EQ(owner.put(path, {{"status", "已转账"}, {"paidAt", "2026-07-01 10:00"}}).json["ok"],
            true);
  Json paid = find("payout-records", id);
  EXPECT_EQ(paid["status"], "已转账");
  EXPECT_EQ(paid["paidAt"], "2026-07-01 10:00");
  EXPECT_EQ(paid["paidBy"], "老板");
  EXPECT_EQ(paid["amount"], 50.01);
  EXPECT_EQ(owner.put(path, {{"status", "待转账"}}).json["ok"], true);
  EXPECT_FALSE(find("payout-records", id).contains("paidAt"));
  EXPECT_EQ(owner.put(path, {{"status", "已转账"}}).json["ok"], true);
  EXPECT_FALSE(find("payout-records", id).value("paidAt", "").empty());
  EXPECT_EQ(owner.put(path, {{"status", "done"}}).json["error"],
            "转账状态只能是「待转账」或「已转账」");
  EXPECT_EQ(owner.put("/api/payout-records/pr_nobody", {{"status", "已转账"}}).json["error"],
            "转账记录不存在");

  // Payout accounts: a known channel, at most one default per shareholder.
  EXPECT_EQ(
      owner.post("/api/payout-accounts", {{"ownerId", a}, {"channel", "paypal"}}).json["error"],
      "收款方式不正确（alipay、wechat、bank、cash）");
  EXPECT_EQ(owner.post("/api/payout-accounts", {{"ownerId", "sh_nobody"}, {"channel", "cash"}})
                .json["error"],
            "股东不存在");
  // Each holder keeps at most one default account: a new default clears a's earlier one but leaves
  // b's untouched.
  const std::string one = created(owner.post(
      "/api/payout-accounts", {{"ownerId", a}, {"channel", "alipay"}, {"isDefault", true}}));
  const std::string two = created(owner.post(
      "/api/payout-accounts", {{"ownerId", a}, {"channel", "bank"}, {"isDefault", true}}));
  const std::string other = created(owner.post(
      "/api/payout-accounts", {{"ownerId", b}, {"channel", "wechat"}, {"isDefault", true}}));
  EXPECT_EQ(find("payout-accounts", one)["isDefault"], false);
  EXPECT_EQ(find("payout-accounts", two)["isDefault"], true);
  EXPECT_EQ(find("payout-accounts", other)["isDefault"], true);
  // Making one the default again clears two's default, and accountNo is stored trimmed.
  EXPECT_EQ(owner.put("/api/payout-accounts/" + one, {{"isDefault", true}, {"accountNo", " 6222 "}})
                .json["ok"],
            true);
  EXPECT_EQ(find("payout-accounts", one)["accountNo"], "6222");
  EXPECT_EQ(find("payout-accounts", two)["isDefault"], false);
  EXPECT_EQ(find("payout-accounts", other)["isDefault"], true);
}

}  // namespace
}  // namespace norvale::testing
