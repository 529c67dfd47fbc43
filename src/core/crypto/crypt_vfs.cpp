// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/crypt_vfs.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "crypto/journal_envelope.h"
#include "crypto/keyring.h"
#include "crypto/secret_bytes.h"

namespace penwick::crypto {

namespace {

constexpr int kWalHeader = 32;
constexpr int kFrameHeader = 24;
constexpr int kNonce = 24;
constexpr int kTag = 16;
static_assert(kNonce + kTag == kPageReserve);

sqlite3_vfs* real = nullptr;  // the unix VFS underneath

enum class Kind : std::uint8_t { Main = 'D', Wal = 'W', Temp = 'T', Memory = 'M' };

// One open file of ours; the unix VFS's file lives right behind it.
struct CryptFile {
  sqlite3_file base;  // first: SQLite sees this
  sqlite3_file* under = nullptr;
  Kind kind = Kind::Temp;
  std::uint32_t pageSize = 0;
  Id fileId{};
  KeyPtr key;  // the data key (journal and log)
  // Nonces: a random prefix per open file and a counter, never repeated.
  std::array<std::uint8_t, 16> noncePrefix{};
  std::uint64_t nonceCounter = 0;
  // Temporary files: a stream key and nonce of their own.
  SecretBytes streamKey;
  std::array<std::uint8_t, 24> streamNonce{};
  // The log's last frame header written, for the page that follows it.
  sqlite3_int64 lastHeaderAt = -1;
  std::uint32_t lastHeaderPage = 0;
  std::vector<std::uint8_t> scratch;
  // A locked journal's rollback journal, kept in memory.
  std::vector<std::uint8_t> memory;
};

constexpr int underOffset() { return static_cast<int>((sizeof(CryptFile) + 15) & ~std::size_t{15}); }

CryptFile* self(sqlite3_file* f) { return reinterpret_cast<CryptFile*>(f); }
sqlite3_file* under(sqlite3_file* f) { return self(f)->under; }

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// What a page is bound to: this file, its kind, its number and its frame.
std::array<std::uint8_t, 25> pageContext(const CryptFile* f, std::uint32_t page, std::uint32_t frame) {
  std::array<std::uint8_t, 25> ad{};
  std::memcpy(ad.data(), f->fileId.data(), 16);
  ad[16] = static_cast<std::uint8_t>(f->kind);
  for (int i = 0; i < 4; ++i) {
    ad[17 + i] = static_cast<std::uint8_t>(page >> (8 * i));
    ad[21 + i] = static_cast<std::uint8_t>(frame >> (8 * i));
  }
  return ad;
}

// Seals the page `plain` into `out` (both pageSize bytes). Refuses a page
// whose reserved bytes SQLite has used: its format lacks the room.
bool sealPage(CryptFile* f, const std::uint8_t* plain, std::uint8_t* out, std::uint32_t page, std::uint32_t frame) {
  const std::uint32_t usable = f->pageSize - kPageReserve;
  for (std::uint32_t i = usable; i < f->pageSize; ++i)
    if (plain[i] != 0) return false;
  if (page == 1 && plain[20] < kPageReserve) return false;
  std::uint8_t* nonce = out + usable;
  std::memcpy(nonce, f->noncePrefix.data(), 16);
  const std::uint64_t n = ++f->nonceCounter;
  for (int i = 0; i < 8; ++i) nonce[16 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  const auto ad = pageContext(f, page, frame);
  crypto_aead_xchacha20poly1305_ietf_encrypt_detached(out, out + usable + kNonce, nullptr, plain, usable, ad.data(),
                                                      ad.size(), nullptr, nonce, f->key->data());
  return true;
}

// Opens a sealed page in place; the reserved bytes read as zeros, as SQLite
// wrote them.
bool openPage(const CryptFile* f, std::uint8_t* page, std::uint32_t number, std::uint32_t frame) {
  const std::uint32_t usable = f->pageSize - kPageReserve;
  const auto ad = pageContext(f, number, frame);
  const bool ok = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(page, nullptr, page, usable,
                                                                     page + usable + kNonce, ad.data(), ad.size(),
                                                                     page + usable, f->key->data()) == 0;
  std::memset(page + usable, 0, kPageReserve);
  return ok;
}

bool allZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// ---- what every kind of file passes straight down ----

int fileClose(sqlite3_file* f) {
  sqlite3_file* u = under(f);
  int rc = u->pMethods ? u->pMethods->xClose(u) : SQLITE_OK;
  self(f)->~CryptFile();
  return rc;
}
int fileSync(sqlite3_file* f, int flags) { return under(f)->pMethods->xSync(under(f), flags); }
int fileLock(sqlite3_file* f, int lock) { return under(f)->pMethods->xLock(under(f), lock); }
int fileUnlock(sqlite3_file* f, int lock) { return under(f)->pMethods->xUnlock(under(f), lock); }
int fileCheckReserved(sqlite3_file* f, int* out) { return under(f)->pMethods->xCheckReservedLock(under(f), out); }
int fileSectorSize(sqlite3_file* f) { return under(f)->pMethods->xSectorSize(under(f)); }
int fileDevice(sqlite3_file* f) { return under(f)->pMethods->xDeviceCharacteristics(under(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return under(f)->pMethods->xShmMap(under(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return under(f)->pMethods->xShmLock(under(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { under(f)->pMethods->xShmBarrier(under(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return under(f)->pMethods->xShmUnmap(under(f), deleteFlag); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return under(f)->pMethods->xFileSize(under(f), size); }
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return under(f)->pMethods->xTruncate(under(f), size); }
int fileControl(sqlite3_file* f, int op, void* arg) { return under(f)->pMethods->xFileControl(under(f), op, arg); }

// ---- the journal: an envelope, then sealed pages ----

// One whole page at logical offset `at` into `page`. A page wholly past the
// end reads as zeros (SQLITE_IOERR_SHORT_READ), as the unix VFS gives it.
int readMainPage(CryptFile* f, std::uint8_t* page, sqlite3_int64 at) {
  int rc = f->under->pMethods->xRead(f->under, page, static_cast<int>(f->pageSize), at + kEnvelopeSize);
  if (rc == SQLITE_IOERR_SHORT_READ) return allZero(page, f->pageSize) ? rc : SQLITE_IOERR_DATA;
  if (rc != SQLITE_OK) return rc;
  return openPage(f, page, static_cast<std::uint32_t>(at / f->pageSize) + 1, 0) ? SQLITE_OK : SQLITE_IOERR_DATA;
}

int mainRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CryptFile* f = self(file);
  auto* out = static_cast<std::uint8_t*>(buffer);
  const sqlite3_int64 size = f->pageSize;
  if (amount == size && offset % size == 0) return readMainPage(f, out, offset);
  // Part of a page (the header of page 1): the whole page is opened and the part copied.
  f->scratch.resize(f->pageSize);
  bool shortRead = false;
  int rc = SQLITE_OK;
  for (sqlite3_int64 at = offset, end = offset + amount; at < end && rc == SQLITE_OK;) {
    const sqlite3_int64 pageAt = at - at % size;
    rc = readMainPage(f, f->scratch.data(), pageAt);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      shortRead = true;
      rc = SQLITE_OK;
    }
    const sqlite3_int64 take = std::min(end, pageAt + size) - at;
    std::memcpy(out + (at - offset), f->scratch.data() + (at - pageAt), static_cast<std::size_t>(take));
    at += take;
  }
  sodium_memzero(f->scratch.data(), f->scratch.size());
  if (rc != SQLITE_OK) return rc;
  return shortRead ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int mainWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CryptFile* f = self(file);
  // SQLite writes a database file in whole pages; anything else would go out unsealed.
  if (amount != static_cast<int>(f->pageSize) || offset % f->pageSize != 0) return SQLITE_IOERR_WRITE;
  f->scratch.resize(f->pageSize);
  if (!sealPage(f, static_cast<const std::uint8_t*>(buffer), f->scratch.data(),
                static_cast<std::uint32_t>(offset / f->pageSize) + 1, 0))
    return SQLITE_IOERR_WRITE;
  return f->under->pMethods->xWrite(f->under, f->scratch.data(), amount, offset + kEnvelopeSize);
}

int mainTruncate(sqlite3_file* f, sqlite3_int64 size) { return fileTruncate(f, size + kEnvelopeSize); }

int mainSize(sqlite3_file* f, sqlite3_int64* size) {
  int rc = fileSize(f, size);
  if (rc == SQLITE_OK) *size = std::max<sqlite3_int64>(0, *size - kEnvelopeSize);
  return rc;
}

int mainControl(sqlite3_file* f, int op, void* arg) {
  if (op == SQLITE_FCNTL_SIZE_HINT) {
    sqlite3_int64 size = *static_cast<sqlite3_int64*>(arg) + kEnvelopeSize;
    return fileControl(f, op, &size);
  }
  return fileControl(f, op, arg);
}

// ---- the write-ahead log: headers as SQLite writes them, sealed pages ----

struct FrameAt {
  std::uint32_t index;
  sqlite3_int64 header;  // offset of the frame header
  sqlite3_int64 page;    // offset of its page
};

FrameAt frameAt(const CryptFile* f, std::uint32_t index) {
  const sqlite3_int64 header = kWalHeader + sqlite3_int64{index} * (kFrameHeader + f->pageSize);
  return {index, header, header + kFrameHeader};
}

int readUnder(CryptFile* f, std::uint8_t* out, int amount, sqlite3_int64 at) {
  return f->under->pMethods->xRead(f->under, out, amount, at);
}

std::uint32_t framePage(CryptFile* f, const FrameAt& frame) {
  std::uint8_t header[4];
  return readUnder(f, header, 4, frame.header) == SQLITE_OK ? bigEndian32(header) : 0;
}

// A frame that fails to open while SQLite reads the log anew after a crash:
// torn by a power cut, or changed. A torn frame is the log's last word (every
// frame after it is stale): it reads as zeros, which SQLite's own checksum
// then refuses, ending the log there as it would without encryption. A failed
// frame with a good one of the same log after it was changed: damaged.
bool tornTail(CryptFile* f, const FrameAt& failed, const std::uint8_t* failedHeader) {
  std::uint8_t walHeader[kWalHeader];
  if (readUnder(f, walHeader, kWalHeader, 0) != SQLITE_OK) return false;
  if (std::memcmp(failedHeader + 8, walHeader + 16, 8) != 0) return true;  // a stale frame SQLite skips anyway
  sqlite3_int64 size = 0;
  if (fileSize(&f->base, &size) != SQLITE_OK) return false;
  std::vector<std::uint8_t> frame(kFrameHeader + f->pageSize);
  for (std::uint32_t i = failed.index + 1;; ++i) {
    const FrameAt next = frameAt(f, i);
    if (next.page + f->pageSize > size) return true;
    if (readUnder(f, frame.data(), static_cast<int>(frame.size()), next.header) != SQLITE_OK) return false;
    if (std::memcmp(frame.data() + 8, walHeader + 16, 8) != 0) continue;
    if (openPage(f, frame.data() + kFrameHeader, bigEndian32(frame.data()), i)) return false;
  }
}

int walRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CryptFile* f = self(file);
  auto* out = static_cast<std::uint8_t*>(buffer);
  int rc = readUnder(f, out, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  const sqlite3_int64 end = offset + amount;
  if (end <= kWalHeader) return rc;
  sqlite3_int64 size = end;
  if (rc == SQLITE_IOERR_SHORT_READ && fileSize(file, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
  const sqlite3_int64 frameSize = kFrameHeader + f->pageSize;
  const auto first = static_cast<std::uint32_t>((std::max<sqlite3_int64>(offset, kWalHeader) - kWalHeader) / frameSize);
  const auto last = static_cast<std::uint32_t>((end - 1 - kWalHeader) / frameSize);
  for (std::uint32_t i = first; i <= last; ++i) {
    const FrameAt frame = frameAt(f, i);
    const sqlite3_int64 from = std::max(offset, frame.page), to = std::min(end, frame.page + f->pageSize);
    if (from >= to) continue;
    std::uint8_t* part = out + (from - offset);
    // A frame not wholly on disk reads as zeros, like the rest of a short read.
    if (frame.page + f->pageSize > size) {
      std::memset(part, 0, static_cast<std::size_t>(to - from));
      continue;
    }
    const bool headerRead = frame.header >= offset;
    const std::uint32_t page = headerRead ? bigEndian32(out + (frame.header - offset)) : framePage(f, frame);
    if (from == frame.page && to == frame.page + f->pageSize) {
      if (openPage(f, part, page, i)) continue;
      if (headerRead && tornTail(f, frame, out + (frame.header - offset))) {
        std::memset(part, 0, f->pageSize);
        continue;
      }
      return SQLITE_IOERR_DATA;
    }
    f->scratch.resize(f->pageSize);
    rc = readUnder(f, f->scratch.data(), static_cast<int>(f->pageSize), frame.page);
    const bool ok = rc == SQLITE_OK && openPage(f, f->scratch.data(), page, i);
    if (ok) std::memcpy(part, f->scratch.data() + (from - frame.page), static_cast<std::size_t>(to - from));
    sodium_memzero(f->scratch.data(), f->scratch.size());
    if (!ok) return SQLITE_IOERR_DATA;
  }
  return size < end ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int walWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CryptFile* f = self(file);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (offset + amount <= kWalHeader) return f->under->pMethods->xWrite(f->under, buffer, amount, offset);
  if (offset < kWalHeader) return SQLITE_IOERR_WRITE;
  const sqlite3_int64 frameSize = kFrameHeader + f->pageSize;
  const auto index = static_cast<std::uint32_t>((offset - kWalHeader) / frameSize);
  const FrameAt frame = frameAt(f, index);
  if (offset == frame.header && amount == kFrameHeader) {
    f->lastHeaderAt = offset;
    f->lastHeaderPage = bigEndian32(in);
    return f->under->pMethods->xWrite(f->under, buffer, amount, offset);
  }
  f->scratch.resize(static_cast<std::size_t>(frameSize));
  if (offset == frame.header && amount == frameSize) {
    std::memcpy(f->scratch.data(), in, kFrameHeader);
    if (!sealPage(f, in + kFrameHeader, f->scratch.data() + kFrameHeader, bigEndian32(in), index))
      return SQLITE_IOERR_WRITE;
    return f->under->pMethods->xWrite(f->under, f->scratch.data(), amount, offset);
  }
  if (offset == frame.page && amount == static_cast<int>(f->pageSize)) {
    // A page rewritten in place within a transaction follows no new header.
    const std::uint32_t page = f->lastHeaderAt == frame.header ? f->lastHeaderPage : framePage(f, frame);
    if (page == 0 || !sealPage(f, in, f->scratch.data(), page, index)) return SQLITE_IOERR_WRITE;
    return f->under->pMethods->xWrite(f->under, f->scratch.data(), amount, offset);
  }
  return SQLITE_IOERR_WRITE;
}

// ---- temporary files: a stream cipher at the byte's offset ----

void streamXor(CryptFile* f, std::uint8_t* data, std::size_t n, sqlite3_int64 offset) {
  auto block = static_cast<std::uint64_t>(offset) / 64;
  const std::size_t skip = static_cast<std::size_t>(offset % 64);
  if (skip && n) {
    std::uint8_t stream[64] = {};
    crypto_stream_xchacha20_xor_ic(stream, stream, sizeof stream, f->streamNonce.data(), block, f->streamKey.data());
    const std::size_t take = std::min(n, 64 - skip);
    for (std::size_t i = 0; i < take; ++i) data[i] ^= stream[skip + i];
    data += take;
    n -= take;
    ++block;
  }
  if (n) crypto_stream_xchacha20_xor_ic(data, data, n, f->streamNonce.data(), block, f->streamKey.data());
}

int tempRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CryptFile* f = self(file);
  auto* out = static_cast<std::uint8_t*>(buffer);
  int rc = readUnder(f, out, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  sqlite3_int64 present = amount;
  if (rc == SQLITE_IOERR_SHORT_READ) {
    sqlite3_int64 size = 0;
    if (fileSize(file, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
    present = std::clamp<sqlite3_int64>(size - offset, 0, amount);
  }
  // What lies past the end stays zeros, as SQLite expects.
  streamXor(f, out, static_cast<std::size_t>(present), offset);
  return rc;
}

int tempWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CryptFile* f = self(file);
  f->scratch.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + amount);
  streamXor(f, f->scratch.data(), f->scratch.size(), offset);
  int rc = f->under->pMethods->xWrite(f->under, f->scratch.data(), amount, offset);
  return rc;
}

// ---- a locked journal's rollback journal: in memory ----
// Only throwaway files (a re-encryption's new file, a backup being made) and
// the one-page switch into the log run transactions with a rollback journal;
// none of them needs it to outlive the process.

int memoryClose(sqlite3_file* file) {
  CryptFile* f = self(file);
  if (!f->memory.empty()) sodium_memzero(f->memory.data(), f->memory.size());
  f->~CryptFile();
  return SQLITE_OK;
}
int memoryRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  const auto& m = self(file)->memory;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const sqlite3_int64 have = std::clamp<sqlite3_int64>(static_cast<sqlite3_int64>(m.size()) - offset, 0, amount);
  if (have > 0) std::memcpy(out, m.data() + offset, static_cast<std::size_t>(have));
  if (have == amount) return SQLITE_OK;
  std::memset(out + have, 0, static_cast<std::size_t>(amount - have));
  return SQLITE_IOERR_SHORT_READ;
}
int memoryWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  auto& m = self(file)->memory;
  if (static_cast<std::size_t>(offset + amount) > m.size()) m.resize(static_cast<std::size_t>(offset + amount));
  std::memcpy(m.data() + offset, buffer, static_cast<std::size_t>(amount));
  return SQLITE_OK;
}
int memoryTruncate(sqlite3_file* file, sqlite3_int64 size) {
  auto& m = self(file)->memory;
  if (static_cast<std::size_t>(size) < m.size()) {
    sodium_memzero(m.data() + size, m.size() - static_cast<std::size_t>(size));
    m.resize(static_cast<std::size_t>(size));
  }
  return SQLITE_OK;
}
int memorySize(sqlite3_file* file, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(self(file)->memory.size());
  return SQLITE_OK;
}
int memorySync(sqlite3_file*, int) { return SQLITE_OK; }
int memoryLock(sqlite3_file*, int) { return SQLITE_OK; }
int memoryCheckReserved(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int memoryControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int memorySectorSize(sqlite3_file*) { return 4096; }
int memoryDevice(sqlite3_file*) { return 0; }

const sqlite3_io_methods memoryMethods = {1, memoryClose, memoryRead, memoryWrite, memoryTruncate,
                                          memorySync, memorySize, memoryLock, memoryLock, memoryCheckReserved,
                                          memoryControl, memorySectorSize, memoryDevice};

constexpr sqlite3_io_methods methodsWith(int (*read)(sqlite3_file*, void*, int, sqlite3_int64),
                                         int (*write)(sqlite3_file*, const void*, int, sqlite3_int64),
                                         int (*truncate)(sqlite3_file*, sqlite3_int64),
                                         int (*size)(sqlite3_file*, sqlite3_int64*),
                                         int (*control)(sqlite3_file*, int, void*)) {
  // Version 2: no memory-mapped reads, which would bypass the decryption.
  return {2,           fileClose,      read,       write,          truncate,       fileSync,
          size,        fileLock,       fileUnlock, fileCheckReserved, control,     fileSectorSize,
          fileDevice,  fileShmMap,     fileShmLock, fileShmBarrier, fileShmUnmap, nullptr,
          nullptr};
}

const sqlite3_io_methods mainMethods = methodsWith(mainRead, mainWrite, mainTruncate, mainSize, mainControl);
const sqlite3_io_methods walMethods = methodsWith(walRead, walWrite, fileTruncate, fileSize, fileControl);
const sqlite3_io_methods tempMethods = methodsWith(tempRead, tempWrite, fileTruncate, fileSize, fileControl);

// The fixed fields of a file's envelope, or nothing for a plain (or new) file.
std::optional<Envelope> peekEnvelope(const char* path) {
  std::uint8_t head[64];
  std::size_t n = 0;
  try {
    n = readJournalHead(path, head, sizeof head);
  } catch (const std::runtime_error&) {
    return std::nullopt;  // not there yet: SQLite makes it, or says why it cannot
  }
  return n > 0 ? readFixedFields(head, n) : std::nullopt;
}

int openUnder(CryptFile* f, sqlite3_file* file, const char* name, int flags, int* outFlags) {
  f->under = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + underOffset());
  std::memset(f->under, 0, static_cast<std::size_t>(real->szOsFile));
  return real->xOpen(real, name, f->under, flags, outFlags);
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  file->pMethods = nullptr;
  constexpr int kTemporary =
      SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL;
  const sqlite3_io_methods* methods = nullptr;
  const CryptFile* main = nullptr;  // the journal of a log
  std::optional<Envelope> envelope;
  KeyPtr key;
  try {
    if (!name || (flags & kTemporary)) {
      methods = &tempMethods;
    } else if (flags & SQLITE_OPEN_MAIN_DB) {
      envelope = peekEnvelope(name);
      if (envelope) {
        key = findKey(envelope->keyId);
        if (!key) return SQLITE_AUTH;  // locked: nothing opens it without the passphrase
        methods = &mainMethods;
      }
    } else if (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) {
      sqlite3_file* db = sqlite3_database_file_object(name);
      if (db && db->pMethods == &mainMethods) {
        // The log is sealed like its journal; a rollback journal would hold
        // pages unsealed, so it never reaches the disk.
        main = self(db);
        methods = flags & SQLITE_OPEN_MAIN_JOURNAL ? &memoryMethods : &walMethods;
      }
    }
  } catch (const std::exception&) {
    return SQLITE_CORRUPT;  // an envelope from another version, or damaged
  }
  // A plain file is the unix VFS's own, with nothing in between.
  if (!methods) return real->xOpen(real, name, file, flags, outFlags);

  auto* f = new (file) CryptFile;
  if (methods == &memoryMethods) {
    f->kind = Kind::Memory;
    if (outFlags) *outFlags = flags;
    file->pMethods = methods;
    return SQLITE_OK;
  }
  int rc = openUnder(f, file, name, flags, outFlags);
  if (rc != SQLITE_OK) {
    f->~CryptFile();
    file->pMethods = nullptr;
    return rc;
  }
  randombytes_buf(f->noncePrefix.data(), f->noncePrefix.size());
  if (methods == &tempMethods) {
    f->kind = Kind::Temp;
    f->streamKey = SecretBytes::random(crypto_stream_xchacha20_KEYBYTES);
    randombytes_buf(f->streamNonce.data(), f->streamNonce.size());
  } else if (methods == &mainMethods) {
    f->kind = Kind::Main;
    f->pageSize = envelope->pageSize;
    f->fileId = envelope->fileId;
    f->key = std::move(key);
  } else {
    f->kind = Kind::Wal;
    f->pageSize = main->pageSize;
    f->fileId = main->fileId;
    f->key = main->key;
  }
  file->pMethods = methods;
  return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
  int rc = real->xDelete(real, name, syncDir);
  // A journal kept in memory was never on the disk.
  return rc == SQLITE_IOERR_DELETE_NOENT ? SQLITE_OK : rc;
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return real->xFullPathname(real, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void vfsDlError(sqlite3_vfs*, int n, char* out) { real->xDlError(real, n, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* name))(void) { return real->xDlSym(real, handle, name); }
void vfsDlClose(sqlite3_vfs*, void* handle) { real->xDlClose(real, handle); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return real->xRandomness(real, n, out); }
int vfsSleep(sqlite3_vfs*, int micros) { return real->xSleep(real, micros); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int vfsGetLastError(sqlite3_vfs*, int n, char* out) { return real->xGetLastError(real, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

sqlite3_vfs vfs{};

}  // namespace

void installVfs() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    requireSodium();
    real = sqlite3_vfs_find(nullptr);
    if (!real || real->iVersion < 2) return;
    vfs.iVersion = 2;
    vfs.szOsFile = underOffset() + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "penwick";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    installed = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
  });
  if (!installed) throw std::runtime_error("the journal's encryption cannot be set up");
}

}  // namespace penwick::crypto
