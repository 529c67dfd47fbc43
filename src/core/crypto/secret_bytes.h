// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes that must never reach the disk or outlive their use: passphrases,
// recovery codes and keys. They live in locked pages between guard pages and
// are wiped when freed.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace penwick::crypto {

// Initialises libsodium once; throws when the library cannot start.
void requireSodium();

class SecretBytes {
 public:
  SecretBytes() = default;
  // `size` zero bytes in locked memory; throws std::bad_alloc when none is left.
  explicit SecretBytes(std::size_t size);
  // A locked copy of `text`.
  static SecretBytes copyOf(std::string_view text);
  // `size` random bytes.
  static SecretBytes random(std::size_t size);
  ~SecretBytes();
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  std::uint8_t* data() { return _data; }
  const std::uint8_t* data() const { return _data; }
  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  std::string_view view() const { return {reinterpret_cast<const char*>(_data), _size}; }
  // Shortens the bytes in place; what is cut off is wiped.
  void truncate(std::size_t size);
  // Constant-time comparison.
  bool equals(const SecretBytes& other) const;
  // Wipes and frees now.
  void reset();

 private:
  std::uint8_t* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

}  // namespace penwick::crypto
