// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/secret_bytes.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace penwick::crypto {

// Holds secret bytes in memory from sodium_malloc and gives each buffer a single owner. The sized
// constructor makes a zeroed buffer, which copyOf and random then fill; moving hands the pointer
// over, and reset frees it. That constructor goes through requireSodium first, because libsodium
// has to be started before its allocator is used; the static there runs sodium_init once, even
// when threads race.
void requireSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("the cryptography library cannot start");
}

SecretBytes::SecretBytes(std::size_t size) : _size(size), _capacity(size) {
  requireSodium();
  // sodium_malloc locks the pages and wipes them when freed; a zero size still
  // gets a buffer, so data() is never null for a made object.
  _data = static_cast<std::uint8_t*>(sodium_malloc(size ? size : 1));
  if (!_data) throw std::bad_alloc();
  std::memset(_data, 0, size ? size : 1);
}

SecretBytes SecretBytes::copyOf(std::string_view text) {
  SecretBytes s(text.size());
  if (!text.empty()) std::memcpy(s._data, text.data(), text.size());
  return s;
}

SecretBytes SecretBytes::random(std::size_t size) {
  SecretBytes s(size);
  randombytes_buf(s._data, size);
  return s;
}

SecretBytes::~SecretBytes() { reset(); }

// The source is left with a null pointer, so its own reset frees nothing.
SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _capacity(std::exchange(other._capacity, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    reset();
    _data = std::exchange(other._data, nullptr);
    _size = std::exchange(other._size, 0);
    _capacity = std::exchange(other._capacity, 0);
  }
  return *this;
}

void SecretBytes::truncate(std::size_t size) {
  if (size >= _size) return;
  // Wiped now, since the buffer itself is not shrunk and stays until reset.
  sodium_memzero(_data + size, _size - size);
  _size = size;
}

bool SecretBytes::equals(const SecretBytes& other) const {
  // sodium_memcmp takes one length, so the sizes are settled first; empty ones skip it, as their
  // pointers may be null.
  return _size == other._size && (_size == 0 || sodium_memcmp(_data, other._data, _size) == 0);
}

void SecretBytes::reset() {
  if (_data) sodium_free(_data);  // wipes, unlocks and unmaps
  _data = nullptr;
  _size = _capacity = 0;
}

}  // namespace penwick::crypto
