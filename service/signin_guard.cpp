/*
 * Limits repeated sign-in attempts by keeping failure states in two tables under one mutex, one
 * keyed by account and one keyed by address. A caller asks check before trying a password and then
 * reports the outcome through record_failure or record_success, which move the waits and locks
 * that later checks read. Past the free failures, each further failure doubles the wait up to a
 * cap, and enough failures on one account lock it for a set time. Failures from loopback addresses
 * keep their own wait on the account, so remote guessing never slows the local PC. Stale states
 * are pruned only once a table grows large.
 */
#include "service/signin_guard.h"

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {

// Tables of up to 4096 states are never pruned; above 65536, even recent states are dropped as
// long as they hold no running lock.
constexpr std::size_t kPruneAbove = 4096;
constexpr std::size_t kHardLimit = 65536;

// Turns a count of seconds into the clock's duration, with negative counts clamped to zero.
SigninGuard::Clock::duration seconds(double value) {
  return std::chrono::duration_cast<SigninGuard::Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, value)));
}

// Rounds up and never answers less than 1, so a wait is never shown as 0: 0.2 s left gives 1
// second, and 61 s counted in minutes gives 2.
std::int64_t whole_units_left(SigninGuard::Clock::duration left, double unit_seconds) {
  double value = std::chrono::duration<double>(left).count() / unit_seconds;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(value)));
}

}  // namespace

// Matches on text prefixes: any IPv4 127.x.x.x, IPv6 ::1, and IPv4-mapped 127 addresses.
bool is_loopback_address(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" ||
         address.rfind("::ffff:127.", 0) == 0;
}

SigninGuard::Clock::duration SigninGuard::delay_after(int failures) const {
  if (failures <= settings_.free_failures) return Clock::duration::zero();
  // Example: with 3 free failures and a 1 s delay, the 5th failure gives steps 1 and a wait of 2
  // s. The exponent is capped at 30 before pow, and the result is capped at max_delay_seconds.
  int steps = std::min(failures - settings_.free_failures - 1, 30);
  double wait = settings_.delay_seconds * std::pow(2.0, steps);
  return seconds(std::min(wait, settings_.max_delay_seconds));
}

void SigninGuard::end_lock_if_over(State& state, Clock::time_point now) {
  // A lock that has run out leaves nothing behind: the next attempt, the owner's at the
  // service's own PC included, is judged as a first one.
  if (state.locked_until != Clock::time_point{} && now >= state.locked_until) state = State{};
}

void SigninGuard::forget_stale(Clock::time_point now) {
  // Failures this old no longer count; states without anything running are dropped.
  auto window = std::max(seconds(settings_.lock_minutes * 60.0), seconds(15 * 60.0));
  auto stale = [&](const State& s) {
    return s.locked_until <= now && s.next_allowed <= now && s.next_allowed_loopback <= now &&
           now - s.last_failure > window;
  };
  for (auto* table : {&accounts_, &addresses_}) {
    if (table->size() <= kPruneAbove) continue;
    // A state is dropped only when no lock or wait is running and its last failure is older than
    // the window.
    std::erase_if(*table, [&](const auto& entry) { return stale(entry.second); });
    if (table->size() > kHardLimit) {
      // Past the hard limit, states are dropped even with recent failures, as long as they are not
      // locked, to bound memory.
      std::erase_if(*table, [&](const auto& entry) { return entry.second.locked_until <= now; });
    }
  }
}

SigninVerdict SigninGuard::check(const std::string& account, const std::string& address) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto now = Clock::now();
  bool loopback = is_loopback_address(address);
  Clock::time_point wait_until{};

  if (auto it = accounts_.find(account); it != accounts_.end()) {
    State& state = it->second;
    end_lock_if_over(state, now);
    // A locked answer shows whole minutes in its text, whole seconds in its number, and true in
    // its last field; a plain wait answers false there.
    if (state.locked_until > now) {
      auto minutes = whole_units_left(state.locked_until - now, 60.0);
      return {false, "尝试次数过多，请 " + std::to_string(minutes) + " 分钟后再试",
              whole_units_left(state.locked_until - now, 1.0), true};
    }
    // Guesses from other PCs never hold up the service's own PC.
    wait_until = loopback ? state.next_allowed_loopback : state.next_allowed;
  }
  if (auto it = addresses_.find(address); it != addresses_.end()) {
    // Waits earned by the address apply to every account tried from it, and the longer of the two
    // waits wins.
    wait_until = std::max(wait_until, it->second.next_allowed);
  }
  if (wait_until > now) {
    auto left = whole_units_left(wait_until - now, 1.0);
    return {false, "登录尝试过于频繁，请 " + std::to_string(left) + " 秒后再试", left, false};
  }
  // A default verdict is answered when no lock or wait is running.
  return {};
}

SigninGuard::Failure SigninGuard::record_failure(const std::string& account,
                                                 const std::string& address) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto now = Clock::now();
  // Pruning runs before the new entries are made, so the two states this call is about to touch
  // are never pruned by it.
  forget_stale(now);
  bool loopback = is_loopback_address(address);
  auto window = std::max(seconds(settings_.lock_minutes * 60.0), seconds(15 * 60.0));
  Failure out;

  State& acct = accounts_[account];
  end_lock_if_over(acct, now);
  // A failure after a quiet window starts the count again from one, so scattered mistakes never
  // add up to a lock.
  if (acct.failures > 0 && now - acct.last_failure > window) acct = State{};
  ++acct.failures;
  if (loopback) ++acct.loopback_failures;
  acct.last_failure = now;
  // The failure that reaches lock_failures sets the lock and leaves the per-failure waits as they
  // were; check reports the lock first.
  if (acct.failures >= settings_.lock_failures) {
    acct.locked_until = now + seconds(settings_.lock_minutes * 60.0);
    out.locked_now = true;
  } else {
    acct.next_allowed = now + delay_after(acct.failures);
    // loopback_failures counts only failures from loopback, so the local PC's wait grows with its
    // own mistakes alone, while the lock counts every failure.
    if (loopback) acct.next_allowed_loopback = now + delay_after(acct.loopback_failures);
  }
  out.account_failures = acct.failures;

  State& addr = addresses_[address];
  // The address state restarts after the same quiet window and grows its wait by the same doubling
  // rule.
  if (addr.failures > 0 && now - addr.last_failure > window) addr = State{};
  ++addr.failures;
  addr.last_failure = now;
  addr.next_allowed = now + delay_after(addr.failures);
  // The wait the locking failure earns its address never outlasts the lock, so that the owner at
  // that PC (the service's own, say) signs in as soon as the lock ends.
  if (out.locked_now) addr.next_allowed = std::min(addr.next_allowed, acct.locked_until);
  out.address_failures = addr.failures;
  return out;
}

void SigninGuard::record_success(const std::string& account, const std::string& address) {
  std::lock_guard<std::mutex> hold(mutex_);
  // A success clears both states whole, lock and counts included, for that account and that
  // address only.
  accounts_.erase(account);
  addresses_.erase(address);
}

}  // namespace norvale
