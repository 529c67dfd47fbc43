// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs an action once a burst of calls has paused: every run() restarts a
// one-shot timer. A pending action outlives its Debouncer, so whatever was
// typed just before an editor closed is still saved when the timer fires;
// flushAll() runs every pending action at once (the program does so when it
// quits, so no typing is lost at exit).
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

 private:
  int _milliseconds;
  std::uint64_t _pending = 0;  // ticket of the scheduled action; 0 = none
};

}  // namespace penwick
