// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time for debounced actions that passes only when the test says so, so a busy
// machine cannot make a pause look longer than it was.
#include <cstdint>

#include "base/debouncer.h"

namespace penwick::testing {

class HandClock {
 public:
  HandClock() {
    Debouncer::setClock([this] { return _now; });
  }
  ~HandClock() { Debouncer::setClock({}); }
  HandClock(const HandClock&) = delete;
  HandClock& operator=(const HandClock&) = delete;
  void advance(std::int64_t ms) { _now += ms; }

 private:
  std::int64_t _now = 0;
};

}  // namespace penwick::testing
