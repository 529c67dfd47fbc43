// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs an action once a burst of calls has paused: every run() restarts a
// one-shot timer. A pending action outlives its Debouncer, so whatever was
// typed just before an editor closed is still saved when the timer fires;
// flushAll() runs every pending action at once (the program does so when it
// quits, so no typing is lost at exit). An action is due by the Debouncer's
// clock, which tests may replace to make time pass by hand.
#include <cstdint>
#include <functional>

namespace penwick {

class Debouncer {
 public:
  explicit Debouncer(int milliseconds) : _milliseconds(milliseconds) {}
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;
  // Leaves a pending action to fire on time.
  ~Debouncer() = default;

  int milliseconds() const { return _milliseconds; }
  // Cancels the pending action, if any, and schedules `action` in `milliseconds`.
  void run(std::function<void()> action);
  bool isPending() const;
  // Runs the pending action now, if there is one.
  void flush();

  // Runs every pending action of every Debouncer now, oldest first.
  static void flushAll();
  static int pendingCount();

  // Milliseconds since an arbitrary start, never going back.
  using Clock = std::function<std::int64_t()>;
  // Replaces the steady clock (an empty Clock puts it back). A timer that
  // fires before its action is due by this clock waits for the rest.
  static void setClock(Clock clock);

 private:
  int _milliseconds;
  std::uint64_t _pending = 0;  // ticket of the scheduled action; 0 = none
};

}  // namespace penwick
