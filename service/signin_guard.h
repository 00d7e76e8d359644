// Back-off and lockout of failed sign-ins, per account and per client address. Kept in
// memory: a restart forgets it, which only ever favours the venue's own staff.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace norvale {

struct SigninGuardSettings {
  int free_failures = 5;        // failures in a row that cost nothing (per account, per address)
  double delay_seconds = 1.0;   // the first wait after them; doubles with each further failure
  double max_delay_seconds = 60.0;
  int lock_failures = 20;       // failures in a row that lock the account
  double lock_minutes = 15.0;   // how long a lock lasts
};

// Whether an attempt may be judged now; when not, the Chinese text to answer at once.
struct SigninVerdict {
  bool allowed = true;
  std::string error;
  std::int64_t retry_after_seconds = 0;
  bool locked = false;
};

// Loopback addresses: the service's own PC.
bool is_loopback_address(const std::string& address);

class SigninGuard {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SigninGuard(SigninGuardSettings settings = {}) : settings_(settings) {}

  // Before the password is looked at: a lock or a back-off still running refuses the attempt
  // (without counting it).
  SigninVerdict check(const std::string& account, const std::string& address);
  // After a wrong password (or an unknown account). Answers the account's failures in a row
  // and whether this failure locked it.
  struct Failure {
    int account_failures = 0;
    int address_failures = 0;
    bool locked_now = false;
  };
  Failure record_failure(const std::string& account, const std::string& address);
  // After a right password: the account and the address start afresh.
  void record_success(const std::string& account, const std::string& address);

  const SigninGuardSettings& settings() const { return settings_; }

 private:
  struct State {
    int failures = 0;           // counted failures in a row
    int loopback_failures = 0;  // of them, those from the service's own PC (accounts only)
    Clock::time_point next_allowed{};
    Clock::time_point next_allowed_loopback{};
    Clock::time_point locked_until{};
    Clock::time_point last_failure{};
  };

  Clock::duration delay_after(int failures) const;
  void forget_stale(Clock::time_point now);
  void end_lock_if_over(State& state, Clock::time_point now);

  SigninGuardSettings settings_;
  std::mutex mutex_;
  std::map<std::string, State> accounts_;
  std::map<std::string, State> addresses_;
};

}  // namespace norvale
