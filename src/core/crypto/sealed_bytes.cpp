// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/sealed_bytes.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "crypto/keyring.h"

namespace penwick::crypto {

namespace {
// Turns a byte string into one sealed under a data key from the keyring, and back. seal puts the
// magic, the key id and a fresh nonce in front of the encrypted bytes; unseal reads the id from
// there to find the same key. The key must have been remembered first, or both throw.
constexpr char kMagic[16] = {'P', 'e', 'n', 'w', 'i', 'c', 'k', ' ', 's', 'e', 'a', 'l', 'e', 'd', 0, 1};
constexpr std::size_t kHead = 16 + 16 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;

KeyPtr keyFor(const Id& keyId) {
  KeyPtr key = findKey(keyId);
  if (!key) throw std::runtime_error("the journal is locked with a passphrase");
  return key;
}
}  // namespace

std::string seal(const Id& keyId, std::string_view plain) {
  requireSodium();
  const KeyPtr key = keyFor(keyId);
  std::string out(kHead + plain.size() + kTag, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(bytes, kMagic, 16);
  std::memcpy(bytes + 16, keyId.data(), 16);
  randombytes_buf(bytes + 32, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  // The magic and the key id go in as associated data, so changing either makes unseal fail; a
  // changed nonce fails by itself, as decryption uses it directly.
  crypto_aead_xchacha20poly1305_ietf_encrypt(bytes + kHead, nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
                                             plain.size(), bytes, 32, nullptr, bytes + 32, key->data());
  return out;
}

bool isSealed(std::string_view stored) { return stored.size() >= 16 && std::memcmp(stored.data(), kMagic, 16) == 0; }

std::string unseal(std::string_view stored) {
  requireSodium();
  // 56 bytes of head and 16 of tag are the least, so the size of `plain` cannot wrap below zero;
  // exactly 72 bytes is an empty text sealed.
  if (!isSealed(stored) || stored.size() < kHead + kTag) throw std::runtime_error("the file is damaged");
  const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
  Id keyId{};
  std::memcpy(keyId.data(), bytes + 16, 16);
  const KeyPtr key = keyFor(keyId);
  std::string plain(stored.size() - kHead - kTag, '\0');
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr,
                                                 bytes + kHead, stored.size() - kHead, bytes, 32, bytes + 32,
                                                 key->data()) != 0)
    throw std::runtime_error("the file is damaged");
  return plain;
}

}  // namespace penwick::crypto
