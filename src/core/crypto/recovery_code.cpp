// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/recovery_code.h"

#include <sodium.h>

#include <cstring>

namespace penwick::crypto {

namespace {
// 32 symbols: 5 bits each.
constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// 32 symbols and the closing zero, so an index from 0 to 31 always lands on a symbol.
static_assert(sizeof kAlphabet == 33);
constexpr std::size_t kGroup = 4;
}  // namespace

SecretBytes newRecoveryCode() {
  requireSodium();
  SecretBytes code(kRecoveryCodeLength);
  for (std::size_t i = 0; i < kRecoveryCodeLength; ++i) code.data()[i] = kAlphabet[randombytes_uniform(32)];
  return code;
}

SecretBytes groupedRecoveryCode(const SecretBytes& code) {
  // Rounded up: 24 characters make 6 groups, hence 5 dashes and 29 bytes. An empty code has no
  // groups and gets no dashes.
  const std::size_t groups = (code.size() + kGroup - 1) / kGroup;
  SecretBytes out(code.size() + (groups ? groups - 1 : 0));
  std::size_t o = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i && i % kGroup == 0) out.data()[o++] = '-';
    out.data()[o++] = code.data()[i];
  }
  return out;
}

std::optional<SecretBytes> parseRecoveryCode(std::string_view typed) {
  SecretBytes code(kRecoveryCodeLength);
  std::size_t n = 0;
  for (char c : typed) {
    if (c == ' ' || c == '-' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // strchr also finds the closing zero of kAlphabet, so a zero byte is ruled out first. A 25th
    // symbol is refused before it could be written past the end of `code`.
    if (c == 0 || !std::strchr(kAlphabet, c) || n == kRecoveryCodeLength) return std::nullopt;
    code.data()[n++] = static_cast<std::uint8_t>(c);
  }
  if (n != kRecoveryCodeLength) return std::nullopt;
  return code;
}

}  // namespace penwick::crypto
