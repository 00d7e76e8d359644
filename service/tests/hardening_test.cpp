// Bad input from anyone on the venue's network: deep documents, text that is not what it
// should be, odd numbers, undecodable paths. Each is answered with a 4xx or a refusal, never
// with a crash or an internal message. Against the real binary, and a seeded random-input run
// against the request handling in-process.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "service/server.h"
#include "service/service.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// Builds a supplier record whose "x" value is depth-1 nested empty arrays, so the whole document
// is depth levels deep counting the outer object: nested(3) ends in "x":[[]]}. Callers pass at
// least 1, since depth-1 is taken on a size_t. Each level adds two bytes, so nested(65) is under 4
// KB and nested(100000) is about 200 KB.
std::string nested(size_t depth) {
  return "{\"id\":\"sup_deep\",\"name\":\"深\",\"x\":" + std::string(depth - 1, '[') +
         std::string(depth - 1, ']') + "}";
}

// Each test gets a fresh data directory and its own running service, with owner holding a token
// for the admin account.
class HardeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<ServiceProcess>(dir.path());
    owner = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
  }

  // Members are destroyed in reverse order, so service goes before the directory it runs in.
  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  Client owner{0};
};

TEST_F(HardeningTest, DocumentsNestedDeeperThanTheLimitAreRefusedBeforeTheyAreRead) {
  // 64 levels are taken as any record; 65 and a hundred thousand answer 400.
  Reply shallow = owner.post_raw("/api/suppliers", nested(64));
  // nested(64) is the outer object plus 63 arrays, exactly at the limit, so this supplier is
  // stored; it is the one record counted at the end of the test.
  EXPECT_EQ(shallow.status, 200);
  EXPECT_EQ(shallow.json["ok"], true) << shallow.body;
  // 65 is one past the limit, and 100000 checks that a very deep body is refused without bringing
  // the service down.
  for (size_t depth : {65u, 100000u}) {
    Reply deep = owner.post_raw("/api/suppliers", nested(depth));
    EXPECT_EQ(deep.status, 400) << depth;
    EXPECT_EQ(deep.json["ok"], false);
    EXPECT_EQ(deep.json["error"], "请求内容嵌套过深（最多 64 层）");
  }
  // Without a token, a body is not read where a token is needed, the sign-in reads at most
  // 4 KB, and what it reads is refused as deep.
  Client anonymous(service->port());
  // The same deep bodies without a token get 401 whatever the depth, so the sign-in check comes
  // first and the depth error never shows.
  for (size_t depth : {65u, 100000u}) {
    Reply deep = anonymous.post_raw("/api/suppliers", nested(depth));
    EXPECT_EQ(deep.status, 401) << depth;
    EXPECT_EQ(deep.json["error"], "未登录，请先登录");
  }
  // nested(65) is about 170 bytes, inside the 4 KB sign-in cap, so it is parsed and meets the
  // depth limit; nested(100000) is about 200 KB and is cut off by size with 413 before its nesting
  // is looked at.
  Reply deep_sign_in = anonymous.post_raw("/api/auth/login", nested(65));
  EXPECT_EQ(deep_sign_in.status, 400);
  EXPECT_EQ(deep_sign_in.json["error"], "请求内容嵌套过深（最多 64 层）");
  Reply deepest_sign_in = anonymous.post_raw("/api/auth/login", nested(100000));
  EXPECT_EQ(deepest_sign_in.status, 413);
  EXPECT_EQ(deepest_sign_in.json["error"], "请求内容过大（此处最多 4 KB）");
  // JSON held as text inside a record is not taken apart when it is too deep either.
  std::string deep_text = std::string(100000, '[') + std::string(100000, ']');
  // The payload is a JSON string, so the body itself is one object deep and is stored with 200
  // even though the string holds 100000 levels of brackets.
  Reply approval =
      owner.post("/api/approvals", {{"id", "ap_deep"}, {"status", "通过"}, {"payload", deep_text}});
  EXPECT_EQ(approval.status, 200);
  // Health still answers and only the 64-level supplier is listed, so none of the refused deep
  // bodies left a record behind.
  EXPECT_EQ(owner.get("/api/health").status, 200);
  EXPECT_EQ(owner.get("/api/suppliers").json.size(), 1u);
}

TEST_F(HardeningTest, OneBadScheduleCellIsRefusedAloneAndTheRestIsStored) {
  auto cell = [](const std::string& employee, const std::string& date) {
    return Json{{"employeeId", employee}, {"date", date}, {"shift", "morning"}};
  };
  // "2026-01-0中" is ten characters but not a date, so that cell alone is refused; "2026-01-02中文"
  // is cut to its first ten characters, "2026-01-02", and stored, giving three stored cells with
  // the two 2026-01-01 ones.
  Reply reply = owner.post("/api/sync/schedules",
                           {{"items",
                             {cell("e_1", "2026-01-01"), cell("e_1", "2026-01-0中"),
                              cell("e_1", "2026-01-02中文"), cell("e_2", "2026-01-01")}},
                            {"deleted", {{{"employeeId", "e_1"}, {"date", "2026-01-0中"}}}}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json["ok"], true);
  EXPECT_EQ(reply.json["upserted"], 3);
  // A refused cell is named by its date, a "|", then its employee id.
  EXPECT_EQ(reply.json["refused"], Json({"2026-01-0中|e_1"}));
  EXPECT_EQ(owner.get("/api/schedules").json.size(), 3u);
  // The path carries 中 as its UTF-8 percent escapes, and the delete answers 200 for a date whose
  // cell was refused and never stored.
  EXPECT_EQ(owner.del("/api/schedules/e_1/2026-01-0%E4%B8%AD").status, 200);

  // A user's creation date is cut by characters too.
  Reply user = owner.post("/api/users", {{"id", "u_odd"},
                                         {"username", "odd_one"},
                                         {"name", "新人"},
                                         {"role", "cashier"},
                                         {"passwordHash", password_hash("user-pass")},
                                         {"createdAt", "2026-01-0中文"}});
  // Cutting by characters matters: 中 takes three bytes, so a ten-byte cut of "2026-01-0中文" would
  // end inside it and leave invalid UTF-8, while a ten-character cut keeps 中 whole.
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(user.json["ok"], true);
  for (const auto& listed : owner.get("/api/users").json) {
    if (listed["id"] == "u_odd") {
      EXPECT_EQ(listed["createdAt"], "2026-01-0中");
    }
  }
}

TEST_F(HardeningTest, UndecodablePathsAndQueriesAnswer400WithoutInternalText) {
  httplib::Client client("127.0.0.1", service->port());
  httplib::Headers headers = {
      {"Authorization", "Bearer " + sign_in(service->port(), "admin", kOwnerPassword)}};
  // Every path or query value here has percent escapes that decode to bytes which are not valid
  // UTF-8, placed in a first segment, a deeper segment, a root path, a static-asset name, an
  // export query and a numeric query.
  for (const char* path :
       {"/api/%FF", "/api/finance/%FF", "/api/schedules/e_1/2026-01-0%E4%B8", "/%FF",
        "/api/client-asset/index-%FF.js", "/api/%C0%AF", "/api/export/finance.xlsx?from=%FF",
        "/api/finance-log?limit=%ED%A0%80"}) {
    for (const char* method : {"GET", "DELETE"}) {
      SCOPED_TRACE(std::string(method) + " " + path);
      auto result =
          std::string(method) == "GET" ? client.Get(path, headers) : client.Delete(path, headers);
      // A null result means no reply came back; asserting stops the iteration before it is
      // dereferenced.
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 400);
      // httplib can put a handler exception's message in this header, so its absence shows the
      // reply was built by the service and not from an escaped exception.
      EXPECT_FALSE(result->has_header("EXCEPTION_WHAT"));
      Json body = Json::parse(result->body, nullptr, false);
      EXPECT_EQ(body["ok"], false);
      ASSERT_TRUE(body["error"].is_string());
      // rfind from position 0 matches only at the start, so this checks that the message begins
      // with the prefix the service's request errors share.
      EXPECT_EQ(body["error"].get<std::string>().rfind("请求", 0), 0u) << result->body;
    }
  }
  // The service still answers after every bad path.
  EXPECT_EQ(owner.get("/api/health").status, 200);
}

TEST_F(HardeningTest, MoneyFieldsTakeOnlyFiniteNumbersOfASensibleSize) {
  // Each case names a record that is accepted as written and the one money field inside it to
  // vary; holder tells where in the record that field sits.
  struct Case {
    const char* path;
    Json record;         // a record that is stored as it is
    const char* holder;  // nullptr: the record; else the object (or first list item) with `field`
    const char* field;
    bool signed_amount;  // a negative figure is allowed
  };
  const Case cases[] = {
      {"/api/finance",
       {{"date", "2026-03-01"}, {"item", "网费"}, {"kind", "income"}, {"amount", 10}},
       nullptr,
       "amount",
       false},
      {"/api/accounts", {{"name", "备用金"}, {"opening", 10}}, nullptr, "opening", true},
      {"/api/employees", {{"name", "张三"}, {"baseSalary", 10}}, nullptr, "baseSalary", false},
      {"/api/payslips", {{"month", "2026-03"}, {"net", 10}}, nullptr, "net", false},
      {"/api/payslips",
       {{"month", "2026-03"}, {"amounts", {{"overtime", 10}}}},
       "amounts",
       "overtime",
       true},
      {"/api/purchases",
       {{"date", "2026-03-01"},
        {"supplierId", "sup_1"},
        {"items", {{{"name", "可乐"}, {"qty", 1}, {"price", 12.5}, {"subtotal", 12.5}}}},
        {"total", 10}},
       nullptr,
       "total",
       false},
      {"/api/purchases",
       {{"date", "2026-03-01"},
        {"supplierId", "sup_1"},
        {"items", {{{"name", "可乐"}, {"qty", 1}, {"price", 10}, {"subtotal", 10}}}},
        {"total", 10}},
       "items",
       "price",
       false},
      {"/api/receivables",
       {{"partner", "平台"}, {"bill", "AR-1"}, {"date", "2026-03-01"}, {"amount", 10}},
       nullptr,
       "amount",
       false},
      {"/api/meters",
       {{"id", "mtr_1"}, {"name", "总表"}, {"ratio", 1}, {"price", 0.66}, {"openingBalance", 10}},
       nullptr,
       "openingBalance",
       true},
      {"/api/electric-bills", {{"meterId", "mtr_1"}, {"amount", 10}}, nullptr, "amount", false},
  };
  // Every value here is refused: the strings show that a figure held as text is not taken, 1e308
  // and -1e308 are finite but far too large, and 1.7e13 is past the largest figure these fields
  // take.
  const Json bad_values[] = {"NaN", "Infinity", "-Infinity", "10", 1e308, -1e308, 1.7e13};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.field);
    auto with = [&](const Json& value) {
      Json record = c.record;
      // For the purchase case with holder "items" the holder is an array, so the field set is
      // items[0]["price"]; for the payslip case with "amounts" it is that object itself.
      Json& holder = !c.holder                     ? record
                     : record[c.holder].is_array() ? record[c.holder][0]
                                                   : record[c.holder];
      holder[c.field] = value;
      return record;
    };
    // 12.5 must pass everywhere, while -12.5 passes only where signed_amount is set: account
    // openings, payslip overtime and meter opening balances.
    Reply good = owner.post(c.path, with(12.5));
    EXPECT_EQ(good.json["ok"], true) << good.body;
    Reply negative = owner.post(c.path, with(-12.5));
    EXPECT_EQ(negative.json["ok"], c.signed_amount) << negative.body;
    for (const auto& value : bad_values) {
      Reply reply = owner.post(c.path, with(value));
      // These values are all valid JSON, so the request parses and the refusal comes as 200 with
      // ok false, not as 400.
      EXPECT_EQ(reply.status, 200) << value;
      EXPECT_EQ(reply.json["ok"], false) << value << " " << reply.body;
    }
    // Numbers JSON cannot hold are not JSON at all.
    std::string text = with(0).dump();
    std::string field = "\"" + std::string(c.field) + "\":0";
    for (const char* odd : {"NaN", "Infinity", "1e999"}) {
      std::string body = text;
      body.replace(body.find(field), field.size(), "\"" + std::string(c.field) + "\":" + odd);
      // The whole body then fails to parse, so the answer is 400, unlike the 200 refusals above.
      EXPECT_EQ(owner.post_raw(c.path, body).status, 400) << odd;
    }
  }
  // In a push, the bad record is refused alone.
  Reply push = owner.post("/api/sync/receivables", {{"receivables",
                                                     {{{"id", "ar_good"},
                                                       {"partner", "平台"},
                                                       {"bill", "AR-1"},
                                                       {"date", "2026-03-01"},
                                                       {"amount", 300}},
                                                      {{"id", "ar_huge"},
                                                       {"partner", "平台"},
                                                       {"bill", "AR-2"},
                                                       {"date", "2026-03-01"},
                                                       {"amount", 1e308}},
                                                      {{"id", "ar_nan"},
                                                       {"partner", "平台"},
                                                       {"bill", "AR-3"},
                                                       {"date", "2026-03-01"},
                                                       {"amount", "NaN"}}}},
                                                    {"deleted", Json::array()}});
  // The push as a whole succeeds: ar_good is stored and the other two are named by id under
  // refused, so one bad amount does not sink the batch.
  EXPECT_EQ(push.json["ok"], true) << push.body;
  EXPECT_EQ(push.json["upserted"], 1);
  EXPECT_EQ(push.json["refused"], Json({"ar_huge", "ar_nan"}));

  // The meters' prepaid balances, and what a venue's sums can reach.
  EXPECT_EQ(
      owner.post("/api/electric-balance", {{"meterId", "mtr_1"}, {"balance", 1e308}}).json["ok"],
      false);
  // A prepaid balance of -80.5 is taken, so a meter may run below zero, while 1e308 is refused
  // like the money fields above.
  EXPECT_EQ(
      owner.post("/api/electric-balance", {{"meterId", "mtr_1"}, {"balance", -80.5}}).json["ok"],
      true);
}

TEST_F(HardeningTest, ADisabledAccountsSignInAnswersTheSameWhateverThePassword) {
  Reply added = owner.post("/api/users", {{"id", "u_off"},
                                          {"username", "gone_cashier"},
                                          {"name", "离职收银"},
                                          {"role", "cashier"},
                                          {"enabled", false},
                                          {"passwordHash", password_hash("user-pass")}});
  ASSERT_EQ(added.json["ok"], true) << added.body;
  Client anonymous(service->port());
  Reply right =
      anonymous.post("/api/auth/login", {{"username", "gone_cashier"}, {"password", "user-pass"}});
  Reply wrong =
      anonymous.post("/api/auth/login", {{"username", "gone_cashier"}, {"password", "wrong-pass"}});
  // Right and wrong passwords get the same disabled message and neither reply holds a token, so
  // the answer does not tell a caller whether the password was correct.
  EXPECT_EQ(right.json["error"], "该账号已停用，请联系管理员");
  EXPECT_EQ(wrong.json["error"], right.json["error"]);
  EXPECT_EQ(wrong.json["ok"], false);
  EXPECT_FALSE(right.json.contains("token"));
}

// ---- seeded random input against the request handling, in-process ----

class Fuzzer {
 public:
  // Seeded mt19937, so one seed gives one request sequence on a given standard library;
  // distribution results are not fixed across libraries.
  explicit Fuzzer(std::uint32_t seed) : random_(seed) {}

  // Uniform over 0 to n-1; callers pass n of at least 1, since n - 1 on a size_t wraps for 0.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  // chance(10) is true for 10 of the 100 values below(100) can give.
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    // Any element is equally likely; from must not be empty.
    return from[below(from.size())];
  }

  std::string bytes(size_t max) {
    // The length is drawn from 0 to max inclusive and each byte from all 256 values, so NULs and
    // invalid UTF-8 appear.
    std::string out(below(max + 1), '\0');
    for (char& c : out) c = static_cast<char>(below(256));
    return out;
  }

  std::string text() {
    static const std::vector<std::string> odd = {"",
                                                 "2026-01-0中",
                                                 "2026-02-30",
                                                 "2026-01-01",
                                                 "2026-01",
                                                 "中文名字",
                                                 "NaN",
                                                 "Infinity",
                                                 "-0",
                                                 "1e308",
                                                 "u_admin",
                                                 "admin",
                                                 "owner",
                                                 "cashier",
                                                 "morning",
                                                 "income",
                                                 "expense",
                                                 "company",
                                                 "\xF0\x9F\x8E\xAE",
                                                 "  ",
                                                 "..",
                                                 "待审批",
                                                 "norvale.x"};
    // 10% random ASCII; otherwise 3% of the rest, 2.7% overall, a run of up to 4999 'x'; otherwise
    // one of the fixed odd strings.
    if (chance(10)) {
      // Random bytes made into valid JSON text (the parser refuses anything else).
      std::string out;
      for (char c : bytes(12)) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
      return out;
    }
    if (chance(3)) return std::string(below(5000), 'x');
    return pick(odd);
  }

  Json number() {
    // Negative zero, a subnormal, the int64 minimum and uint64 maximum, and figures at and past
    // the money limits used in the fixed tests.
    static const std::vector<Json> odd = {0,
                                          -0.0,
                                          1,
                                          -1,
                                          12.5,
                                          0.005,
                                          1e308,
                                          -1e308,
                                          1e-320,
                                          1.7e13,
                                          1e12,
                                          -1e12,
                                          Json(std::numeric_limits<std::int64_t>::min()),
                                          Json(std::numeric_limits<std::uint64_t>::max())};
    return pick(odd);
  }

  Json value(int depth) {
    // Below depth 6 all seven cases can be drawn; from depth 6 on only the four scalar cases,
    // which ends the recursion. Cases 5 and 6 both reach default, so an object is twice as likely
    // as a list.
    switch (below(depth > 5 ? 4 : 7)) {
      case 0:
        return text();
      case 1:
        return number();
      case 2:
        return chance(50);
      case 3:
        return nullptr;
      case 4: {
        Json list = Json::array();
        // Zero to four elements, each one level deeper.
        for (size_t i = below(5); i > 0; --i) list.push_back(value(depth + 1));
        return list;
      }
      default:
        return object(depth + 1);
    }
  }

  Json object(int depth) {
    static const std::vector<std::string> keys = {
        "id",      "date",         "amount",  "items",      "deleted",   "employeeId", "shift",
        "name",    "kind",         "item",    "balance",    "meterId",   "username",   "password",
        "role",    "perms",        "enabled", "extraPerms", "createdAt", "baseSalary", "opening",
        "records", "users",        "roles",   "payload",    "extra",     "type",       "code",
        "status",  "net",          "amounts", "total",      "price",     "updated",    "keys",
        "values",  "passwordHash", "store",   "account",    "category",  "entries",    "balances"};
    Json out = Json::object();
    // Up to six draws from the key pool; a repeated key overwrites, so the object can end with
    // fewer keys.
    for (size_t i = below(7); i > 0; --i) out[pick(keys)] = value(depth);
    return out;
  }

  std::string body() {
    // Cases 4 to 7 all reach default, so half the bodies are well-formed random objects.
    switch (below(8)) {
      case 0:
        return bytes(64);
      case 1: {
        // 20% of these are 20000 to 99999 levels deep; the rest are 0 to 129, on both sides of the
        // 64-level limit.
        size_t depth = chance(20) ? 20000 + below(80000) : below(130);
        std::string open, close;
        for (size_t i = 0; i < depth; ++i) {
          bool array = chance(70);
          open += array ? "[" : "{\"k\":";
          // close grows at its front, so it mirrors open in reverse; an object level opens with a
          // key and colon, so an empty inner value leaves invalid text, as does the wrapper whose
          // opening and closing are drawn apart.
          close.insert(0, array ? "]" : "}");
        }
        return (chance(50) ? "{\"items\":" : "") + open + (chance(50) ? "1" : "") + close +
               (chance(50) ? "}" : "");
      }
      case 2: {
        std::string text = object(0).dump();
        // Cut at any length from empty to whole.
        return text.substr(0, below(text.size() + 1));  // cut short
      }
      case 3:
        return chance(50) ? "" : "   ";
      default:
        return object(0).dump();
    }
  }

  std::string segment() {
    static const std::vector<std::string> known = {"u_admin",      "u_cash",        "company",
                                                   "e_1",          "2026-01-01",    "toggle",
                                                   "finance.xlsx", "schedule.xlsx", "index-a.js"};
    if (chance(40)) {
      // A path segment as the transport decodes it: percent escapes of any byte.
      std::string raw;
      for (size_t i = below(6); i > 0; --i) {
        // The alphabet is the 22 hex digits plus '%', and below(23) reaches all of them, so some
        // escapes are malformed or hold a literal '%'.
        const char* hex = "0123456789ABCDEFabcdef%";
        raw += chance(50) ? std::string{'%', hex[below(23)], hex[below(23)]}
                          : std::string(1, "az09-_.中"[below(8)]);
      }
      return percent_decode(raw);
    }
    return pick(known);
  }

  ApiRequest request(const std::string& token) {
    static const std::vector<std::vector<std::string>> resources = {{"finance"},
                                                                    {"sync", "finance"},
                                                                    {"sync", "schedules"},
                                                                    {"schedules"},
                                                                    {"employees"},
                                                                    {"sync", "employees"},
                                                                    {"users"},
                                                                    {"roles"},
                                                                    {"sync", "users"},
                                                                    {"sync", "roles"},
                                                                    {"accounts"},
                                                                    {"app-config"},
                                                                    {"approvals"},
                                                                    {"electric-balance"},
                                                                    {"seed", "schedule"},
                                                                    {"payslips"},
                                                                    {"purchases"},
                                                                    {"receivables"},
                                                                    {"auth", "login"},
                                                                    {"export"},
                                                                    {"snapshot"},
                                                                    {"sync", "pull"},
                                                                    {"sync", "push"},
                                                                    {"finance-log"},
                                                                    {"meters"},
                                                                    {"electric-bills"},
                                                                    {"suppliers"},
                                                                    {"holidays"},
                                                                    {"seed", "roles"},
                                                                    {"health"}};
    // POST is listed twice, so it is drawn two times in five.
    static const std::vector<std::string> methods = {"GET", "POST", "POST", "PUT", "DELETE"};
    ApiRequest request;
    request.method = pick(methods);
    request.segments = pick(resources);
    // Zero to two extra segments follow the resource path.
    for (size_t i = below(3); i > 0; --i) request.segments.push_back(segment());
    if (chance(20))
      request.query[pick(std::vector<std::string>{"from", "to", "month", "limit"})] =
          chance(50) ? segment() : text();
    request.body = body();
    // One time in twenty the header is random bytes, testing requests that fail sign-in.
    request.authorization = chance(95) ? "Bearer " + token : bytes(20);
    return request;
  }

 private:
  std::mt19937 random_;
};

// Calls Service::handle directly, with no HTTP, so many requests fit in the time and a failure
// names the exact request.
TEST(HardeningFuzz, RandomRequestsAnswerOnly2xxOr4xx) {
  TempDir dir;
  ServiceOptions options;
  options.data_dir = dir.path();
  Service service(options);
  service.ensure_first_owner(std::string(kOwnerPassword));
  ApiRequest login;
  login.method = "POST";
  login.segments = {"auth", "login"};
  login.body = Json{{"username", "admin"}, {"password", kOwnerPassword}}.dump();
  // The token comes through the same handler as the fuzzed requests; the run asserts one was
  // issued before sending any.
  const std::string token = service.handle(login).body.value("token", "");
  ASSERT_FALSE(token.empty());

  // NORVALE_FUZZ_SEED and NORVALE_FUZZ_SECONDS run other seeds for longer, by hand.
  const char* seed_text = std::getenv("NORVALE_FUZZ_SEED");
  const char* seconds_text = std::getenv("NORVALE_FUZZ_SECONDS");
  const std::uint32_t seed =
      seed_text ? static_cast<std::uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 20261214;
  const long seconds = seconds_text ? std::strtol(seconds_text, nullptr, 10) : 8;
  // By default the run stops at 5000 requests or 8 seconds, whichever comes first; once a duration
  // is set the count is unlimited and only time ends it.
  const size_t most = seconds_text ? SIZE_MAX : 5000;
  Fuzzer fuzzer(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t sent = 0;
  while (sent < most && std::chrono::steady_clock::now() < deadline) {
    ApiRequest request = fuzzer.request(token);
    ApiReply reply = service.handle(request);
    ++sent;
    ASSERT_GE(reply.status, 200);
    // Dumped with replace so invalid UTF-8 in segments or reply cannot throw while the message is
    // built; seed and request number let the failing request be replayed.
    ASSERT_LT(reply.status, 500)
        << "seed " << seed << ", request " << sent << ": " << request.method << " "
        << Json(request.segments).dump(-1, ' ', false, Json::error_handler_t::replace) << " "
        << request.body.substr(0, 300) << " → "
        << reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Whatever is answered can be written out as JSON.
    if (reply.raw.empty()) {
      // When raw is empty the answer is the JSON body, and dump's default error handler throws on
      // invalid UTF-8, so this checks no such byte reaches a reply.
      EXPECT_NO_THROW(reply.body.dump());
    }
  }
  // A floor so a run that ends early on time still covers a useful number of requests.
  EXPECT_GE(sent, 200u);  // thousands on an idle machine; writes wait for the disk
  std::printf("[fuzz] %zu requests, seed %u\n", sent, seed);
}

}  // namespace
}  // namespace norvale::testing
