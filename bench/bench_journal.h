// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A throwaway journal for benchmarks: a fresh XDG_DATA_HOME holding `notes` notes of
// about `textChars` characters, spread over the emotion labels and some without
// one, written in one transaction.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "provider/notes_provider.h"

namespace penwick::bench {

// Points XDG_DATA_HOME at a new temporary directory, lets a short-lived NotesProvider create the
// database there, then fills the Note table with plain SQLite calls. The variable stays set on
// return, so a store opened next in this process finds this journal. The caller gets the directory
// and has to remove it.
inline std::filesystem::path makeJournal(int notes, size_t textChars, unsigned seed) {
  char tmpl[] = "/tmp/penwick-bench-XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  { NotesProvider create(NotesProvider::immediate()); }
  sqlite3* db = nullptr;
  sqlite3_open((dataDir() / "default.sqlite").c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO Note (uuid, createdAt, updatedAt, text, emotionLabel, emotionScore) "
                     "VALUES (?, ?, ?, ?, ?, 0.9)",
                     -1, &s, nullptr);
  std::mt19937 rng(seed);
  const char* labels[] = {"sadness", "joy", "love", "anger", "fear", "surprise", nullptr};
  std::string words = "today I walked by the river and thought about the week, the people I love and what comes next. ";
  for (int i = 0; i < notes; ++i) {
    // Each round appends the 95-character sentence from a random offset of 0 to 39, so a text can
    // run up to 94 characters past textChars.
    std::string text;
    while (text.size() < textChars) text += words.substr(rng() % 40);
    std::string uuid = randomString();
    sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
    // Microseconds since the epoch: note i is dated i minutes after the first, so 10,000 notes
    // span just under seven days.
    sqlite3_bind_int64(s, 2, 1600000000000000LL + static_cast<long long>(i) * 60000000LL);
    sqlite3_bind_int64(s, 3, 1600000000000000LL);
    sqlite3_bind_text(s, 4, text.c_str(), -1, SQLITE_TRANSIENT);
    // Index 6 is the null entry, so notes 6, 13, 20 and so on get no label.
    if (labels[i % 7])
      sqlite3_bind_text(s, 5, labels[i % 7], -1, SQLITE_STATIC);
    else
      sqlite3_bind_null(s, 5);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return dir;
}

}  // namespace penwick::bench
