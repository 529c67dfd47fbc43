// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/journal_passphrase.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "crypto/crypt_vfs.h"
#include "crypto/keyring.h"
#include "crypto/recovery_code.h"
#include "crypto/sealed_bytes.h"
#include "provider/journal_backup.h"
#include "provider/recovery_file.h"
#include "provider/sqlite_db.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

using crypto::Envelope;

[[noreturn]] void fail(const fs::path& file, const std::string& why) {
  throw std::runtime_error(file.string() + ": " + why);
}

Envelope envelopeOf(const fs::path& journal) {
  auto envelope = crypto::readEnvelope(journal);
  if (!envelope) fail(journal, "the journal has no passphrase");
  return *envelope;
}

SecretBytes openWith(const fs::path& journal, const Envelope& envelope, const SecretBytes& secret,
                     bool isRecoveryCode) {
  if (isRecoveryCode) {
    auto code = crypto::parseRecoveryCode(secret.view());
    auto key = code ? crypto::unwrapKey(envelope, envelope.recovery, *code) : std::nullopt;
    if (!key) throw WrongSecret(journal.string() + ": the recovery code does not open the journal");
    return std::move(*key);
  }
  auto key = crypto::unwrapKey(envelope, envelope.passphrase, secret);
  if (!key) throw WrongSecret(journal.string() + ": the passphrase does not open the journal");
  return std::move(*key);
}

struct Connection {
  sqlite3* db = nullptr;
  explicit Connection(const fs::path& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close(db);
      throw StoreError(rc & 0xFF, path.string() + ": " + why);
    }
    sqlite3_busy_timeout(db, 2000);
  }
  ~Connection() { sqlite3_close(db); }
  // The first column of the statement's first row.
  std::string text(const char* sql) const {
    sqlite3_stmt* s = nullptr;
    std::string out;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW && sqlite3_column_text(s, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    StoreError error(rc & 0xFF, sqlite3_errmsg(db));
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw error;
    return out;
  }
};

void syncPath(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// What a lock seals the new file with.
struct Sealing {
  const SecretBytes& dataKey;
  const SecretBytes& passphrase;
  const SecretBytes& recoveryCode;
  const KdfParams& kdf;
};

// Writes the journal anew beside itself, sealed under `envelope` (whose key is
// known) or plain, and puts it in its place; with the log's mode for the journal,
// in one file for a backup.
void rewrite(const fs::path& journal, const Envelope* envelope, const RekeyProgress& progress, bool log);

// Writes the journal anew beside itself, sealed or plain, and puts it in its place.
void rekey(const fs::path& journal, const Sealing* sealing, const RekeyProgress& progress) {
  std::optional<Envelope> envelope;
  if (sealing) {
    crypto::installVfs();
    Connection source(journal);
    const auto pageSize = static_cast<std::uint32_t>(std::stoul(source.text("PRAGMA page_size")));
    envelope = crypto::sealNewKey(sealing->dataKey, sealing->passphrase, sealing->recoveryCode, sealing->kdf, pageSize);
    crypto::rememberKey(envelope->keyId, SecretBytes::copyOf(sealing->dataKey.view()));
  }
  rewrite(journal, envelope ? &*envelope : nullptr, progress, true);
}

void rewrite(const fs::path& journal, const Envelope* envelope, const RekeyProgress& progress, bool log) {
  crypto::installVfs();
  if (!fs::exists(journal)) fail(journal, "there is no journal yet");
  Connection source(journal);
  // Out of the log, so no part of the old journal stays behind beside the new
  // one; this fails while another connection has the journal open.
  const StoreError inUse(SQLITE_BUSY, journal.string() + ": the journal is in use by another program");
  try {
    if (source.text("PRAGMA journal_mode=DELETE") != "delete") throw inUse;
  } catch (const StoreError& e) {
    if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw inUse;
    throw;
  }
  // Held to the end: nobody writes to the old journal after it has been copied.
  source.text("PRAGMA locking_mode=EXCLUSIVE");
  source.text("BEGIN EXCLUSIVE");
  source.text("COMMIT");

  const fs::path target = rekeyPath(journal);
  std::error_code ec;
  fs::remove(target, ec);
  int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail(target, std::strerror(errno));
  try {
    if (envelope) {
      crypto::writeEnvelope(fd, *envelope);
      // Room at the end of every page of the copy for its nonce and tag.
      int reserve = crypto::kPageReserve;
      sqlite3_file_control(source.db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    }
    ::close(fd);
    fd = -1;

    struct stat st {};
    const double total = ::stat(journal.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<double>(st.st_size) : 1.0;
    struct Watch {
      const fs::path& target;
      double total;
      const RekeyProgress& progress;
    } watch{target, total, progress};
    if (progress) {
      sqlite3_progress_handler(
          source.db, 20000,
          [](void* arg) {
            auto* w = static_cast<Watch*>(arg);
            struct stat now {};
            if (::stat(w->target.c_str(), &now) == 0) w->progress(std::min(0.9, 0.9 * now.st_size / w->total));
            return 0;
          },
          &watch);
    }
    sqlite3_stmt* vacuum = nullptr;
    int rc = sqlite3_prepare_v2(source.db, "VACUUM INTO ?1", -1, &vacuum, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(vacuum, 1, target.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(vacuum);
    }
    StoreError error(rc & 0xFF, journal.string() + ": " + sqlite3_errmsg(source.db));
    sqlite3_finalize(vacuum);
    sqlite3_progress_handler(source.db, 0, nullptr, nullptr);
    if (rc != SQLITE_DONE) throw error;

    {
      // The copy opens as the store will open it: in the log's mode, and whole.
      Connection copy(target);
      if (log && copy.text("PRAGMA journal_mode=WAL") != "wal") fail(target, "the copy cannot use a write-ahead log");
      if (copy.text("PRAGMA integrity_check") != "ok") fail(target, "the copy fails its integrity check");
    }
    syncPath(target, O_RDONLY);
    if (progress) progress(1.0);
    if (::rename(target.c_str(), journal.c_str()) != 0) fail(journal, std::strerror(errno));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    fs::remove(target, ec);
    fs::remove(target.string() + "-wal", ec);
    fs::remove(target.string() + "-shm", ec);
    throw;
  }
  syncPath(journal.parent_path().empty() ? fs::path(".") : journal.parent_path(), O_RDONLY | O_DIRECTORY);
}

// The backups taken while the journal was plain hold every note in the clear:
// each is sealed with the journal's key in its place, with an id of its own,
// and opens with its passphrase. One that cannot be rewritten is left and named.
void sealPlainBackups(const fs::path& journal) {
  const std::optional<Envelope> sealed = crypto::readEnvelope(journal);
  if (!sealed) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(backupDir(journal.parent_path()), ec)) {
    const fs::path file = entry.path();
    std::error_code e;
    if (!entry.is_regular_file(e) || file.extension() != ".sqlite") continue;
    try {
      if (crypto::readEnvelope(file)) continue;
      Envelope own = *sealed;
      randombytes_buf(own.fileId.data(), own.fileId.size());
      own.pageSize = static_cast<std::uint32_t>(std::stoul(Connection(file).text("PRAGMA page_size")));
      rewrite(file, &own, {}, false);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "cannot lock the backup %s: %s\n", file.filename().c_str(), error.what());
    }
  }
}

// Text kept from a session that had to end follows the journal into its new
// form. The journal is already in place: a failure here is said, not thrown.
void followedByRecoveryFile(const fs::path& journal) {
  try {
    resealRecoveredTexts(journal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the recovery file again: %s\n", e.what());
  }
}

}  // namespace

std::optional<std::string> weakPassphrase(const SecretBytes& passphrase) {
  constexpr std::size_t kShortest = 8;
  std::size_t characters = 0;
  for (std::uint8_t byte : std::string_view(passphrase.view())) characters += (byte & 0xC0) != 0x80;
  if (characters < kShortest) return "a passphrase needs at least " + std::to_string(kShortest) + " characters";
  return std::nullopt;
}

fs::path rekeyPath(const fs::path& journal) { return journal.string() + "-rekey"; }

JournalLock journalLock(const fs::path& journal) {
  auto envelope = crypto::readEnvelope(journal);
  if (!envelope) return JournalLock::Plain;
  return crypto::findKey(envelope->keyId) ? JournalLock::Unlocked : JournalLock::Locked;
}

bool hasPassphrase(const fs::path& journal) noexcept {
  try {
    return journalLock(journal) != JournalLock::Plain;
  } catch (const std::exception&) {
    return true;  // an envelope there, damaged
  }
}

void unlockJournal(const fs::path& journal, const SecretBytes& passphrase) {
  crypto::installVfs();
  const Envelope envelope = envelopeOf(journal);
  crypto::rememberKey(envelope.keyId, openWith(journal, envelope, passphrase, false));
}

void unlockWithRecoveryCode(const fs::path& journal, const SecretBytes& typedCode) {
  crypto::installVfs();
  const Envelope envelope = envelopeOf(journal);
  crypto::rememberKey(envelope.keyId, openWith(journal, envelope, typedCode, true));
}

SecretBytes setPassphrase(const fs::path& journal, const SecretBytes& passphrase, const KdfParams& kdf,
                          const RekeyProgress& progress) {
  crypto::installVfs();
  if (crypto::readEnvelope(journal)) fail(journal, "the journal already has a passphrase");
  const SecretBytes dataKey = SecretBytes::random(crypto::kKeySize);
  SecretBytes code = crypto::newRecoveryCode();
  const Sealing sealing{dataKey, passphrase, code, kdf};
  rekey(journal, &sealing, progress);
  followedByRecoveryFile(journal);
  sealPlainBackups(journal);
  return code;
}

void changePassphrase(const fs::path& journal, const SecretBytes& current, bool currentIsRecoveryCode,
                      const SecretBytes& newPassphrase, const KdfParams& kdf) {
  Envelope envelope = envelopeOf(journal);
  SecretBytes dataKey = openWith(journal, envelope, current, currentIsRecoveryCode);
  envelope.passphrase = crypto::wrapKey(envelope, dataKey, newPassphrase, kdf);
  crypto::updateEnvelope(journal, envelope);
  crypto::rememberKey(envelope.keyId, std::move(dataKey));
}

SecretBytes renewRecoveryCode(const fs::path& journal, const SecretBytes& passphrase, const KdfParams& kdf) {
  Envelope envelope = envelopeOf(journal);
  const SecretBytes dataKey = openWith(journal, envelope, passphrase, false);
  SecretBytes code = crypto::newRecoveryCode();
  envelope.recovery = crypto::wrapKey(envelope, dataKey, code, kdf);
  crypto::updateEnvelope(journal, envelope);
  return code;
}

void removePassphrase(const fs::path& journal, const SecretBytes& passphrase, const RekeyProgress& progress) {
  unlockJournal(journal, passphrase);
  rekey(journal, nullptr, progress);
  followedByRecoveryFile(journal);  // while the old key is still known
  crypto::forgetKeys();
}

void forgetJournalKeys() { crypto::forgetKeys(); }

std::string sealBeside(const fs::path& journal, std::string_view bytes) {
  auto envelope = crypto::readEnvelope(journal);
  return envelope ? crypto::seal(envelope->keyId, bytes) : std::string(bytes);
}

std::string openBeside(std::string_view stored) {
  return crypto::isSealed(stored) ? crypto::unseal(stored) : std::string(stored);
}

}  // namespace penwick
