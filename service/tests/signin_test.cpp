// Guessing passwords: back-off and lockout of sign-ins, the page origins let in, and the
// sessions a password change ends — against the real binary (and the guard's own clock for
// what loopback cannot show).
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "service/signin_guard.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

using namespace std::chrono_literals;

// Short settings: 3 free failures, then waits of 1.5 s, 3 s, …; the 6th failure in a row
// locks the account for 0.05 minutes (3 s). "At once" is checked against those waits with
// room to spare for a busy machine.
const std::map<std::string, std::string> kShortGuard = {
    {"NORVALE_SIGNIN_FREE_FAILURES", "3"},
    {"NORVALE_SIGNIN_DELAY_SECONDS", "1.5"},
    {"NORVALE_SIGNIN_LOCK_FAILURES", "6"},
    {"NORVALE_SIGNIN_LOCK_MINUTES", "0.05"},
};

struct Attempt {
  Reply reply;
  std::chrono::milliseconds took;
};

Attempt attempt(int port, const std::string& username, const std::string& password) {
  auto start = std::chrono::steady_clock::now();
  Reply reply =
      Client(port).post("/api/auth/login", {{"username", username}, {"password", password}});
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return {reply, took};
}

std::string error_of(const Attempt& a) {
  return a.reply.json.is_object() ? a.reply.json.value("error", "") : "";
}

class SigninTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(SigninTest, FailuresBackOffThenLockAndTheOwnerSignsInAtThePcOnceTheLockEnds) {
  ServiceProcess service(dir.path(), kShortGuard);
  int port = service.port();
  // The free failures cost nothing.
  for (int i = 0; i < 3; ++i) {
    Attempt a = attempt(port, "admin", "wrong-password");
    EXPECT_EQ(error_of(a), "账号或密码错误") << i;
    EXPECT_LT(a.took, 1000ms) << i;
  }
  // The 4th is judged, then even the right password waits — refused at once, not slept on.
  EXPECT_EQ(error_of(attempt(port, "admin", "wrong-password")), "账号或密码错误");
  Attempt early = attempt(port, "admin", kOwnerPassword);
  EXPECT_EQ(early.reply.status, 200);
  EXPECT_EQ(early.reply.json["ok"], false);
  int wait = early.reply.json.value("retryAfter", 0);
  EXPECT_TRUE(wait == 1 || wait == 2) << early.reply.body;
  EXPECT_EQ(error_of(early), "登录尝试过于频繁，请 " + std::to_string(wait) + " 秒后再试");
  EXPECT_LT(early.took, 1000ms);

  std::this_thread::sleep_for(1600ms);
  EXPECT_EQ(error_of(attempt(port, "admin", "wrong-password")), "账号或密码错误");  // 5th
  EXPECT_NE(error_of(attempt(port, "admin", kOwnerPassword)), "");  // waits 3 s now
  std::this_thread::sleep_for(3100ms);
  // The 6th locks the account and says so.
  Attempt locking = attempt(port, "admin", "wrong-password");
  EXPECT_EQ(error_of(locking), "尝试次数过多，请 1 分钟后再试");
  EXPECT_EQ(locking.reply.json["locked"], true);
  // While locked, the right password from the service's own PC is refused too, at once, and
  // further guesses do not make the lock longer.
  for (int i = 0; i < 3; ++i) {
    Attempt during = attempt(port, "admin", i == 1 ? kOwnerPassword : "guess");
    EXPECT_EQ(error_of(during), "尝试次数过多，请 1 分钟后再试") << i;
    EXPECT_LT(during.took, 1000ms);
  }
  // Once the lock has ended, the owner signs in from loopback at the first try.
  std::this_thread::sleep_for(3200ms);
  Attempt after = attempt(port, "admin", kOwnerPassword);
  EXPECT_EQ(after.reply.json["ok"], true) << after.reply.body;

  // Every counted failure is logged with the client's address.
  std::string log = service.output();
  size_t lines = 0;
  for (size_t at = log.find("[登录] 登录失败: 账号 \"admin\"，来自 127.0.0.1");
       at != std::string::npos; at = log.find("[登录] 登录失败", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 6u) << log;
  EXPECT_NE(log.find("账号已锁定"), std::string::npos) << log;
}

TEST_F(SigninTest, ASuccessfulSignInStartsTheCountAfresh) {
  ServiceProcess service(dir.path(), kShortGuard);
  int port = service.port();
  // Rounds of free failures, each ended by the right password, never meet a wait: the way the
  // web UI's own journeys sign in.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(error_of(attempt(port, "  ADMIN ", "wrong-password")), "账号或密码错误");
    }
    EXPECT_EQ(attempt(port, "admin", kOwnerPassword).reply.json["ok"], true) << round;
  }
}

TEST_F(SigninTest, OneAddressGuessingManyAccountsBacksOffToo) {
  ServiceProcess service(dir.path(), kShortGuard);
  int port = service.port();
  for (const char* name : {"anna", "bo", "chen", "dai"}) {
    EXPECT_EQ(error_of(attempt(port, name, "guess")), "账号或密码错误") << name;
  }
  // A fifth account, never tried before, waits for the address.
  EXPECT_EQ(error_of(attempt(port, "admin", kOwnerPassword)).rfind("登录尝试过于频繁，请 ", 0), 0u);
  std::this_thread::sleep_for(1600ms);
  EXPECT_EQ(attempt(port, "admin", kOwnerPassword).reply.json["ok"], true);
}

TEST_F(SigninTest, BadSettingsStopTheStart) {
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"NORVALE_SIGNIN_LOCK_FAILURES", "0"},
           {"NORVALE_SIGNIN_FREE_FAILURES", "2.5"},
           {"NORVALE_SIGNIN_LOCK_MINUTES", "soon"}}) {
    EXPECT_THROW(ServiceProcess(dir.path(), {{name, value}}), std::runtime_error) << name;
  }
}

// Addresses other than loopback cannot be reached from a test, so the guard's rules for them
// are shown on the guard itself.
TEST(SigninGuardTest, GuessesFromOtherPcsNeverHoldUpTheServicesOwnPcButALockHoldsEveryone) {
  SigninGuard guard({/*free*/ 2, /*delay*/ 30, /*max delay*/ 60, /*lock*/ 5, /*minutes*/ 0.02});
  for (int i = 0; i < 3; ++i) guard.record_failure("admin", "10.0.0.7");
  EXPECT_FALSE(guard.check("admin", "10.0.0.7").allowed);
  EXPECT_FALSE(guard.check("admin", "10.0.0.8").allowed);  // the account backs off
  EXPECT_TRUE(guard.check("admin", "127.0.0.1").allowed);
  EXPECT_TRUE(guard.check("admin", "::1").allowed);

  for (int i = 0; i < 2; ++i) guard.record_failure("admin", "10.0.0.8");
  SigninVerdict locked = guard.check("admin", "127.0.0.1");
  EXPECT_FALSE(locked.allowed);
  EXPECT_TRUE(locked.locked);
  EXPECT_EQ(locked.error, "尝试次数过多，请 1 分钟后再试");

  std::this_thread::sleep_for(1300ms);  // 0.02 minutes
  EXPECT_TRUE(guard.check("admin", "127.0.0.1").allowed);
  // The lock leaves no back-off behind for the account.
  EXPECT_TRUE(guard.check("admin", "10.0.0.9").allowed);
  EXPECT_TRUE(is_loopback_address("::ffff:127.0.0.1"));
  EXPECT_FALSE(is_loopback_address("10.0.0.7"));
}

// ---- page origins ----

TEST_F(SigninTest, OnlyTheProductsPageOriginsMayReadAnswers) {
  ServiceProcess service(dir.path());
  int port = service.port();
  std::string own = "http://127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string origin;
    std::string host;  // empty: the client's own Host header
    bool allowed;
  };
  const Case cases[] = {
      {"norvale://localhost", "", true},
      {"http://127.0.0.1:17650", "", true},
      {"http://127.0.0.1:4173", "", true},
      {"http://127.0.0.1", "", true},
      {"http://localhost:5173", "", true},
      {own, "", true},
      {"http://10.0.0.2:8911", "10.0.0.2:8911", true},  // a browser opened on the service
      {"http://evil.example", "", false},
      {"http://127.0.0.1.evil.example", "", false},
      {"http://localhost.evil.example:80", "", false},
      {"http://localhost:80x", "", false},
      {"https://127.0.0.1:17650", "", false},
      {"norvale://localhost.evil", "", false},
      {"http://10.0.0.2:8911", "", false},
      {"null", "", false},
  };
  for (const auto& c : cases) {
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers = {{"Origin", c.origin}};
    if (!c.host.empty()) headers.emplace("Host", c.host);
    for (const char* method : {"GET", "OPTIONS"}) {
      auto result = std::string(method) == "GET" ? client.Get("/api/health", headers)
                                                 : client.Options("/api/auth/login", headers);
      ASSERT_TRUE(result) << c.origin;
      if (c.allowed) {
        EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), c.origin)
            << c.origin << " " << method;
        EXPECT_NE(result->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
                  std::string::npos);
      } else {
        EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin")) << c.origin;
      }
    }
  }
  // Without an Origin, as the desktop host and scripts call: answered as always.
  httplib::Client plain("127.0.0.1", port);
  auto result = plain.Get("/api/health");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"ok":true})");
  EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin"));
}

// ---- sessions after a password change ----

TEST_F(SigninTest, APasswordChangeEndsTheAccountsOtherSessions) {
  ServiceProcess service(dir.path());
  int port = service.port();
  Client owner(port, sign_in(port, "admin", kOwnerPassword));
  for (const auto& [id, username, role] :
       {std::tuple{"u_mgr", "manager1", "manager"}, std::tuple{"u_cash", "cashier1", "cashier"}}) {
    Reply made = owner.post("/api/users", {{"id", id},
                                           {"username", username},
                                           {"name", username},
                                           {"role", role},
                                           {"store", "s1"},
                                           {"enabled", true},
                                           {"passwordHash", password_hash("first-pass")}});
    ASSERT_EQ(made.json["ok"], true) << made.body;
  }
  ASSERT_EQ(owner.put("/api/users/u_mgr", {{"extraPerms", {"user:manage"}}}).json["ok"], true);

  struct Case {
    const char* what;
    const char* changer;  // who changes the password
    const char* target;   // whose password
    const char* target_id;
    bool through_sync;
  };
  const Case cases[] = {
      {"own change", "cashier1", "cashier1", "u_cash", false},
      {"own change pushed by the users queue", "cashier1", "cashier1", "u_cash", true},
      {"reset by a manager", "manager1", "cashier1", "u_cash", false},
      {"owner's own change", "admin", "admin", "u_admin", false},
  };
  std::map<std::string, std::string> passwords = {{"admin", kOwnerPassword},
                                                  {"manager1", "first-pass"},
                                                  {"cashier1", "first-pass"}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Client changer(port, sign_in(port, c.changer, passwords[c.changer]));
    Client other(port, sign_in(port, c.target, passwords[c.target]));
    Client another(port, sign_in(port, c.target, passwords[c.target]));
    ASSERT_EQ(other.get("/api/roles").status, 200);
    std::string fresh = "changed-pass-" + std::to_string(++round);
    Json change = {{"passwordHash", password_hash(fresh)}};
    Json pushed = {{"users", Json::array({{{"id", c.target_id}, {"passwordHash", password_hash(fresh)}}})}};
    Reply reply = c.through_sync ? changer.post("/api/sync/users", pushed)
                                 : changer.put(std::string("/api/users/") + c.target_id, change);
    ASSERT_EQ(reply.json["ok"], true) << reply.body;
    if (c.through_sync) {
      ASSERT_EQ(reply.json["refused"], Json::array()) << reply.body;
    }
    passwords[c.target] = fresh;

    EXPECT_EQ(changer.get("/api/roles").status, 200);  // the changing session stays
    EXPECT_EQ(other.get("/api/roles").status, 401);
    EXPECT_EQ(another.get("/api/roles").status, 401);
    EXPECT_EQ(owner.get("/api/roles").status, c.target_id == std::string("u_admin") ? 401 : 200);
    EXPECT_NE(sign_in(port, c.target, fresh), "");
  }
}

}  // namespace
}  // namespace norvale::testing
