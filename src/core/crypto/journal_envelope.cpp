// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/journal_envelope.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace penwick::crypto {

namespace {

// Layout: fixed fields, then two slots that take turns.
constexpr std::uint8_t kMagic[16] = {'P', 'e', 'n', 'w', 'i', 'c', 'k', ' ', 'l', 'o', 'c', 'k', 'e', 'd', 0, 0};
// readFixedFields refuses any other number, so a change of layout needs a new one here.
constexpr std::uint32_t kFormat = 1;
constexpr std::size_t kFixedSize = 56;  // magic, format, page size, key id, file id
// A slot takes 248 bytes (8 + 2 * 104 + 32), so the two fill 1024 to 1271 and 2048 to 2295, clear
// of the fixed fields, of each other and of the envelope's end at 4096.
constexpr std::size_t kSlotAt[2] = {1024, 2048};
constexpr std::size_t kWrapSize = 8 + 8 + 16 + 24 + kKeySize + 16;
constexpr std::size_t kSlotBody = 8 + 2 * kWrapSize;
constexpr std::size_t kSlotSize = kSlotBody + 32;  // and its hash

// Low byte first whatever the machine's own order, so a file reads the same everywhere: put32
// stores 4096 as 00 10 00 00.
void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void putFixed(std::uint8_t* out, const Envelope& e) {
  std::memcpy(out, kMagic, 16);
  put32(out + 16, kFormat);
  put32(out + 20, e.pageSize);
  std::memcpy(out + 24, e.keyId.data(), 16);
  std::memcpy(out + 40, e.fileId.data(), 16);
}

void putWrap(std::uint8_t* out, const Wrap& w) {
  put64(out, w.kdf.opsLimit);
  put64(out + 8, w.kdf.memLimit);
  std::memcpy(out + 16, w.salt.data(), w.salt.size());
  std::memcpy(out + 32, w.nonce.data(), w.nonce.size());
  std::memcpy(out + 56, w.sealed.data(), w.sealed.size());
}

Wrap getWrap(const std::uint8_t* in) {
  Wrap w;
  w.kdf = {get64(in), get64(in + 8)};
  std::memcpy(w.salt.data(), in + 16, w.salt.size());
  std::memcpy(w.nonce.data(), in + 32, w.nonce.size());
  std::memcpy(w.sealed.data(), in + 56, w.sealed.size());
  return w;
}

// Offsets in the slot: the sequence at 0, the passphrase wrap at 8, the recovery wrap at 112, the
// hash at 216. The hash is made last because it covers all 216 bytes before it.
std::array<std::uint8_t, kSlotSize> slotBytes(const Envelope& e) {
  std::array<std::uint8_t, kSlotSize> s{};
  put64(s.data(), e.sequence);
  putWrap(s.data() + 8, e.passphrase);
  putWrap(s.data() + 8 + kWrapSize, e.recovery);
  crypto_generichash(s.data() + kSlotBody, 32, s.data(), kSlotBody, nullptr, 0);
  return s;
}

// The slot's sequence when its bytes are whole, else 0.
std::uint64_t slotSequence(const std::uint8_t* s) {
  // The hash has no key: it tells a whole slot from a half-written one, while a changed wrap shows
  // when unwrapKey fails to open it.
  std::uint8_t hash[32];
  crypto_generichash(hash, sizeof hash, s, kSlotBody, nullptr, 0);
  return sodium_memcmp(hash, s + kSlotBody, sizeof hash) == 0 ? get64(s) : 0;
}

// What a wrap is bound to besides its secret: the file's key and page size,
// and the wrap's own cost and salt.
std::vector<std::uint8_t> wrapContext(const Envelope& e, const Wrap& w) {
  // 72 bytes: magic 16, format 4, page size 4, key id 16, costs 16, salt 16. wrapKey and unwrapKey
  // both build it, so a difference in one of these fields keeps the wrap shut.
  std::vector<std::uint8_t> ad(24 + 16 + 16 + 16);
  std::memcpy(ad.data(), kMagic, 16);
  put32(ad.data() + 16, kFormat);
  put32(ad.data() + 20, e.pageSize);
  std::memcpy(ad.data() + 24, e.keyId.data(), 16);
  put64(ad.data() + 40, w.kdf.opsLimit);
  put64(ad.data() + 48, w.kdf.memLimit);
  std::memcpy(ad.data() + 56, w.salt.data(), 16);
  return ad;
}

// The salt and costs come from the wrap, so the same secret gives another key for each fresh salt.
SecretBytes deriveKey(const SecretBytes& secret, const Wrap& w) {
  SecretBytes kek(kKeySize);
  if (crypto_pwhash(kek.data(), kek.size(), secret.view().data(), secret.size(), w.salt.data(), w.kdf.opsLimit,
                    static_cast<std::size_t>(w.kdf.memLimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("not enough memory to derive the key");
  return kek;
}

// pwrite may write less than asked, so the three move on together: if 100 of 248 bytes went out,
// 148 are left to write 100 further on. An interrupted call is retried; one that writes nothing
// counts as EIO, or the loop might never end.
void writeAll(int fd, const std::uint8_t* data, std::size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::strerror(n < 0 ? errno : EIO));
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
}

void syncFile(int fd) {
  if (::fdatasync(fd) != 0) throw std::runtime_error(std::strerror(errno));
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Two passes over 268435456 bytes (256 MiB). Each wrap stores its own costs, so new values here
// leave old wraps readable, but they must stay inside the limits unwrapKey checks.
KdfParams unlockKdf() { return {2, 256ull << 20}; }

// `dataKey` must be kKeySize bytes long: `sealed` has room for exactly that and the tag.
Wrap wrapKey(const Envelope& envelope, const SecretBytes& dataKey, const SecretBytes& secret, const KdfParams& kdf) {
  requireSodium();
  Wrap w;
  w.kdf = kdf;
  randombytes_buf(w.salt.data(), w.salt.size());
  randombytes_buf(w.nonce.data(), w.nonce.size());
  // The costs and the salt have to be set by now, as deriveKey and wrapContext both read them from
  // the wrap.
  const SecretBytes kek = deriveKey(secret, w);
  const auto ad = wrapContext(envelope, w);
  crypto_aead_xchacha20poly1305_ietf_encrypt(w.sealed.data(), nullptr, dataKey.data(), dataKey.size(), ad.data(),
                                             ad.size(), nullptr, w.nonce.data(), kek.data());
  return w;
}

// A wrong secret and a changed wrap look the same here: authentication fails and nothing is
// returned. Too little memory throws instead, so it is not taken for a wrong passphrase.
std::optional<SecretBytes> unwrapKey(const Envelope& envelope, const Wrap& wrap, const SecretBytes& secret) {
  requireSodium();
  // Costs outside what this program writes are refused before any work.
  if (wrap.kdf.opsLimit < crypto_pwhash_OPSLIMIT_MIN || wrap.kdf.opsLimit > 64 ||
      wrap.kdf.memLimit < crypto_pwhash_MEMLIMIT_MIN || wrap.kdf.memLimit > (4ull << 30))
    return std::nullopt;
  const SecretBytes kek = deriveKey(secret, wrap);
  const auto ad = wrapContext(envelope, wrap);
  SecretBytes key(kKeySize);
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(key.data(), nullptr, nullptr, wrap.sealed.data(), wrap.sealed.size(),
                                                 ad.data(), ad.size(), wrap.nonce.data(), kek.data()) != 0)
    return std::nullopt;
  return key;
}

Envelope sealNewKey(const SecretBytes& dataKey, const SecretBytes& passphrase, const SecretBytes& recoveryCode,
                    const KdfParams& kdf, std::uint32_t pageSize) {
  requireSodium();
  Envelope e;
  e.pageSize = pageSize;
  // wrapContext reads the key id and the page size, so both are set before the wraps are made;
  // changing either later would leave wraps that no secret opens.
  randombytes_buf(e.keyId.data(), e.keyId.size());
  randombytes_buf(e.fileId.data(), e.fileId.size());
  e.passphrase = wrapKey(e, dataKey, passphrase, kdf);
  e.recovery = wrapKey(e, dataKey, recoveryCode, kdf);
  return e;
}

bool startsEnvelope(const std::uint8_t* bytes, std::size_t size) {
  return size >= 16 && std::memcmp(bytes, kMagic, 16) == 0;
}

// Nothing means the file is not locked; an exception means it is locked but cannot be used.
std::optional<Envelope> readFixedFields(const std::uint8_t* bytes, std::size_t size) {
  if (size < kFixedSize || !startsEnvelope(bytes, size)) return std::nullopt;
  if (get32(bytes + 16) != kFormat) throw EnvelopeDamaged("the journal was locked by another version of Penwick");
  Envelope e;
  e.pageSize = get32(bytes + 20);
  // A power of two from 512 to 65536, as SQLite's pages are.
  if (e.pageSize < 512 || e.pageSize > 65536 || (e.pageSize & (e.pageSize - 1)) != 0)
    throw EnvelopeDamaged("the journal's lock is damaged");
  std::memcpy(e.keyId.data(), bytes + 24, 16);
  std::memcpy(e.fileId.data(), bytes + 40, 16);
  return e;
}

// The layer is asked for by name because the default VFS may be the encrypting one, and the bytes
// are wanted as they lie in the file.
std::size_t readJournalHead(const std::filesystem::path& path, std::uint8_t* out, std::size_t size) {
  // Through SQLite's own unix layer, never a plain open() and close(): closing
  // any descriptor of the journal drops every POSIX lock this process holds on
  // it, so another program would take the journal for unused and delete the
  // log the open connections still write to.
  sqlite3_vfs* layer = sqlite3_vfs_find("unix");
  if (!layer) throw std::runtime_error(path.string() + ": SQLite has no unix layer");
  std::vector<char> buffer(static_cast<std::size_t>(layer->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(buffer.data());
  int flags = 0;
  if (layer->xOpen(layer, path.c_str(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) {
    // A failed xOpen may still have set pMethods, and SQLite's rules then call for xClose.
    if (file->pMethods) file->pMethods->xClose(file);
    throw std::runtime_error(path.string() + ": cannot be read");
  }
  sqlite3_int64 length = 0;
  int rc = file->pMethods->xFileSize(file, &length);
  // Never asks for more than the file holds, because xRead reports a short read as an error. A
  // 100-byte file gives 100, an empty one 0 with no read at all.
  const std::size_t got = rc == SQLITE_OK ? std::min(size, static_cast<std::size_t>(std::max<sqlite3_int64>(length, 0))) : 0;
  if (rc == SQLITE_OK && got > 0) rc = file->pMethods->xRead(file, out, static_cast<int>(got), 0);
  file->pMethods->xClose(file);
  if (rc != SQLITE_OK) throw std::runtime_error(path.string() + ": cannot be read");
  return got;
}

std::optional<Envelope> readEnvelope(const std::filesystem::path& path) {
  struct stat st;
  // A journal not made yet counts as not locked; other failures of stat must not, so they throw.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes(kEnvelopeSize);
  const std::size_t got = readJournalHead(path, bytes.data(), bytes.size());
  auto e = readFixedFields(bytes.data(), got);
  if (!e) return std::nullopt;
  if (got < kEnvelopeSize) throw EnvelopeDamaged("the journal's lock is cut short");
  std::uint64_t best = 0;
  for (std::size_t at : kSlotAt) {
    const std::uint64_t seq = slotSequence(bytes.data() + at);
    // A broken slot's 0 never beats `best`. When a change stopped before the old slot was wiped,
    // both are whole and the higher sequence wins: 5 and 6 give 6.
    if (seq <= best) continue;
    best = seq;
    e->sequence = seq;
    e->passphrase = getWrap(bytes.data() + at + 8);
    e->recovery = getWrap(bytes.data() + at + 8 + kWrapSize);
  }
  if (best == 0) throw EnvelopeDamaged("the journal's lock is damaged");
  return e;
}

// Only the first slot is filled; the zeros in the second read as sequence 0. The envelope's own
// sequence must be at least 1, or readEnvelope finds no slot to use.
void writeEnvelope(int fd, const Envelope& envelope) {
  std::vector<std::uint8_t> bytes(kEnvelopeSize, 0);
  putFixed(bytes.data(), envelope);
  const auto slot = slotBytes(envelope);
  std::memcpy(bytes.data() + kSlotAt[0], slot.data(), slot.size());
  writeAll(fd, bytes.data(), bytes.size(), 0);
  syncFile(fd);
}

void updateEnvelope(const std::filesystem::path& path, Envelope envelope) {
  auto current = readEnvelope(path);
  if (!current) throw std::runtime_error(path.string() + ": the journal is not locked");
  Fd f{::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  std::uint8_t head[kSlotSize * 2];
  // Which slot holds the current copy: the new one goes into the other.
  std::size_t currentAt = kSlotAt[0];
  for (std::size_t at : kSlotAt) {
    if (::pread(f.fd, head, kSlotSize, static_cast<off_t>(at)) == static_cast<ssize_t>(kSlotSize) &&
        slotSequence(head) == current->sequence)
      currentAt = at;
  }
  // With sequence 1 at 1024, the new slot goes to 2048 with sequence 2, and the next change
  // returns to 1024 with 3.
  const std::size_t nextAt = currentAt == kSlotAt[0] ? kSlotAt[1] : kSlotAt[0];
  // These four always come from the file, whatever the caller set. The caller's wraps must have
  // been made for the same key id and page size, or they will not open.
  envelope.sequence = current->sequence + 1;
  envelope.pageSize = current->pageSize;
  envelope.keyId = current->keyId;
  envelope.fileId = current->fileId;
  const auto slot = slotBytes(envelope);
  try {
    writeAll(f.fd, slot.data(), slot.size(), static_cast<off_t>(nextAt));
    // Synced before the old slot is touched, so that a stop between the two writes leaves a whole
    // slot on disk.
    syncFile(f.fd);
    // The old wraps go, so the old passphrase or code no longer opens the file.
    const std::array<std::uint8_t, kSlotSize> zeros{};
    writeAll(f.fd, zeros.data(), zeros.size(), static_cast<off_t>(currentAt));
    syncFile(f.fd);
  } catch (const std::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

}  // namespace penwick::crypto
