// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "N of M <what>" on standard error: rewritten in place on a terminal, only the
// final count elsewhere.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace penwick::cli {

class ProgressLine {
 public:
  ProgressLine(std::int64_t total, std::string what)
      : _total(total), _what(std::move(what)), _live(::isatty(STDERR_FILENO)) {}

  void update(std::int64_t done) {
    if (!_live) return;
    auto now = std::chrono::steady_clock::now();
    if (now - _last < std::chrono::milliseconds(100)) return;
    _last = now;
    print(done, "\r");
  }
  void finish(std::int64_t done) { print(done, "\n"); }

 private:
  void print(std::int64_t done, const char* end) {
    std::fprintf(stderr, "%s%lld of %lld %s%s", _live ? "\r" : "", static_cast<long long>(done),
                 static_cast<long long>(_total), _what.c_str(), end);
    std::fflush(stderr);
  }

  std::int64_t _total;
  std::string _what;
  bool _live;
  std::chrono::steady_clock::time_point _last{};
};

}  // namespace penwick::cli
