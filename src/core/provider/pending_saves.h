// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saves of typed text that have not reached the store yet. A save the store
// refuses (locked by another program, disk full) stays here and is tried
// again, on a timer that backs off, on the next change and when asked (leaving
// the note, quitting), until it lands. Only the newest text of a note is kept.
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/note.h"

namespace penwick {

class PendingSaves : public QObject {
  Q_OBJECT
 public:
  // Writes one note's text; throws when the store refuses it.
  using Write = std::function<void(const Note&)>;

  static constexpr int kFirstRetryMs = 20;
  static constexpr int kLongestRetryMs = 1000;

  explicit PendingSaves(Write write, QObject* parent = nullptr);

  // Writes `note` now, or keeps it pending when that fails. Any older pending
  // text of the same note is replaced, and every other pending save is tried
  // again first.
  void save(const Note& note);
  // Tries every pending save now; true when none is left.
  bool flush();
  // When the program must end: tries again for up to `graceMs`, then keeps
  // whatever is still refused in `recoveryFile` (see recovery_file.h). Returns
  // how many notes went there. Throws when the recovery file cannot be written.
  int flushOrKeep(const std::filesystem::path& recoveryFile, int graceMs = kEndingGraceMs);
  static constexpr int kEndingGraceMs = 3000;

  bool isPending() const { return !_pending.empty(); }
  bool isPending(const std::string& uuid) const { return _pending.contains(uuid); }
  // The newest unsaved text of a note, if any.
  std::optional<std::string> pendingText(const std::string& uuid) const;
  // Every note whose text has not landed, as last handed to save().
  std::vector<Note> pendingNotes() const;
  // "Not saved yet: the disk is full — retrying", or empty when all landed.
  QString notice() const;

 signals:
  // A save became pending, landed, or failed for another reason.
  void changed();

 private:
  bool attempt(const Note& note);
  void schedule();

  Write _write;
  std::map<std::string, Note> _pending;
  QString _reason;
  QTimer _timer;
  int _delayMs = kFirstRetryMs;
};

// Why a store operation failed, in words a user understands ("the disk is
// full"), from the exception the store threw.
std::string failureInWords(const std::exception& error);

}  // namespace penwick
