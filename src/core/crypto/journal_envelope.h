// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first 4 KiB of a locked journal: what it takes to find the data key.
// The key is stored only wrapped, once under a key derived from the passphrase
// and once under one derived from the recovery code. Two copies of the wraps
// (slots) take turns, so a change cut off half-way leaves the other one whole.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "crypto/secret_bytes.h"

namespace penwick::crypto {

// Bytes before the first database page in a locked file.
inline constexpr std::uint32_t kEnvelopeSize = 4096;
// Bytes at the end of each page that hold its nonce and authentication tag.
inline constexpr int kPageReserve = 24 + 16;
inline constexpr std::size_t kKeySize = 32;

using Id = std::array<std::uint8_t, 16>;

// Argon2id's cost: passes over `memLimit` bytes.
struct KdfParams {
  std::uint64_t opsLimit = 0;
  std::uint64_t memLimit = 0;
};
// About half a second on the machines Penwick is made on.
KdfParams unlockKdf();

// The data key sealed under a key derived from a secret.
struct Wrap {
  KdfParams kdf;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 24> nonce{};
  std::array<std::uint8_t, kKeySize + 16> sealed{};
};

struct Envelope {
  std::uint32_t pageSize = 4096;
  // Names the data key: every file sealed with it (the journal, its backups) carries it.
  Id keyId{};
  // This file's own id, bound into every page so pages cannot move between files.
  Id fileId{};
  std::uint64_t sequence = 1;
  Wrap passphrase;
  Wrap recovery;
};

// The envelope is there but no slot holds a whole copy.
class EnvelopeDamaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A new data key's envelope: fresh ids, wrapped under both secrets.
Envelope sealNewKey(const SecretBytes& dataKey, const SecretBytes& passphrase, const SecretBytes& recoveryCode,
                    const KdfParams& kdf, std::uint32_t pageSize);
// Wraps `dataKey` anew under `secret` (fresh salt and nonce).
Wrap wrapKey(const Envelope& envelope, const SecretBytes& dataKey, const SecretBytes& secret, const KdfParams& kdf);
// The data key, or nothing when `secret` does not open `wrap`.
std::optional<SecretBytes> unwrapKey(const Envelope& envelope, const Wrap& wrap, const SecretBytes& secret);

// Whether the bytes at the start of a file begin an envelope.
bool startsEnvelope(const std::uint8_t* bytes, std::size_t size);
// The fixed fields (page size, ids) from the first bytes of a file; no slot is read.
std::optional<Envelope> readFixedFields(const std::uint8_t* bytes, std::size_t size);

// The envelope of the file at `path`; nothing for a plain or empty file.
// Throws EnvelopeDamaged, or std::runtime_error when the file cannot be read.
std::optional<Envelope> readEnvelope(const std::filesystem::path& path);
// The first `size` bytes of a journal (fewer when it is shorter), read without
// disturbing the locks of this process's connections to it. Throws
// std::runtime_error naming the file when it cannot be read.
std::size_t readJournalHead(const std::filesystem::path& path, std::uint8_t* out, std::size_t size);
// Writes a whole envelope at the start of the open file `fd` and syncs it.
void writeEnvelope(int fd, const Envelope& envelope);
// Replaces the wraps of the file's envelope: the new slot is written and
// synced beside the current one, which is then wiped.
void updateEnvelope(const std::filesystem::path& path, Envelope envelope);

}  // namespace penwick::crypto
