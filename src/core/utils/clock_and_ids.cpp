/*
 * Supplies the current time in microseconds and random ids written as 36-character version 4
 * UUIDs.
 */
#include "utils/clock_and_ids.h"

#include <cstring>
#include <random>

namespace penwick {

DateTime currentDateTime() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::string randomString() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  unsigned char b[16];
  for (int i = 0; i < 16; i += 8) {
    auto v = rng();
    std::memcpy(b + i, &v, 8);
  }
  // Byte 6's high half becomes 4 and byte 8's top two bits 10, so 0xFF turns into 0x4F and 0xBF.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

}  // namespace penwick
