// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/pending_saves.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include "base/clock_and_ids.h"
#include "provider/notes_provider.h"
#include "provider/recovery_file.h"

namespace penwick {

// Holds note edits in memory, one per uuid, until the write callback takes them. Each save goes
// through flush, which drops the notes that were stored and, once one is refused, arms a
// single-shot timer that calls flush again. Failures are caught and kept as a short reason for the
// notice. flushOrKeep hands whatever is still unsaved to a recovery file.
std::string failureInWords(const std::exception& error) {
  if (const auto* store = dynamic_cast<const StoreError*>(&error)) return store->inWords();
  return "the journal refused the change";
}

PendingSaves::PendingSaves(Write write, QObject* parent) : QObject(parent), _write(std::move(write)) {
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, [this] { flush(); });
}

bool PendingSaves::attempt(const Note& note) {
  try {
    _write(note);
    return true;
  } catch (const std::exception& e) {
    // Ids and reasons only: the text stays private. A reason is told once,
    // not at every try.
    const QString reason = QString::fromStdString(failureInWords(e));
    if (reason != _reason)
      std::fprintf(stderr, "saving note %s failed, will retry: %s\n", note.uuid.c_str(), e.what());
    _reason = reason;
    return false;
  }
}

void PendingSaves::save(const Note& note) {
  // A newer edit replaces the one waiting under the same uuid, so a retry writes only the latest.
  _pending.insert_or_assign(note.uuid, note);
  flush();
}

bool PendingSaves::flush() {
  const bool hadPending = !_pending.empty();
  const QString reasonBefore = _reason;
  for (auto it = _pending.begin(); it != _pending.end();) {
    if (attempt(it->second)) {
      it = _pending.erase(it);
    } else {
      break;  // the store is refusing: the others would fail the same way
    }
  }
  if (_pending.empty()) {
    _timer.stop();
    _reason.clear();
    _delayMs = kFirstRetryMs;
  } else {
    schedule();
  }
  if (hadPending || !_pending.empty() || _reason != reasonBefore) emit changed();
  return _pending.empty();
}

void PendingSaves::schedule() {
  // A save can fail while a retry is already due; returning here keeps that retry's time and
  // leaves the delay undoubled. Otherwise waits run d, 2d, 4d up to the longest, until an emptied
  // map resets them.
  if (_timer.isActive()) return;
  _timer.start(_delayMs);
  _delayMs = std::min(_delayMs * 2, kLongestRetryMs);
}

std::optional<std::string> PendingSaves::pendingText(const std::string& uuid) const {
  auto it = _pending.find(uuid);
  if (it == _pending.end()) return std::nullopt;
  return it->second.text;
}

// Blocks the calling thread, retrying about every 100 ms; a graceMs of 0 still gets one try.
// Returns how many notes went to the recovery file, which also stay in _pending.
int PendingSaves::flushOrKeep(const std::filesystem::path& recoveryFile, int graceMs) {
  QElapsedTimer waited;
  waited.start();
  while (!flush() && waited.elapsed() < graceMs) QThread::msleep(100);
  if (_pending.empty()) return 0;
  std::vector<RecoveredText> texts;
  const DateTime now = currentDateTime();
  for (const auto& [uuid, note] : _pending) texts.push_back({uuid, note.createdAt, note.text, now});
  keepRecoveredTexts(recoveryFile, texts);
  std::fprintf(stderr, "kept the unsaved text of %zu %s in %s\n", texts.size(), texts.size() == 1 ? "note" : "notes",
               recoveryFile.c_str());
  return static_cast<int>(texts.size());
}

std::vector<Note> PendingSaves::pendingNotes() const {
  std::vector<Note> notes;
  for (const auto& [uuid, note] : _pending) notes.push_back(note);
  return notes;
}

QString PendingSaves::notice() const {
  if (_pending.empty()) return {};
  return "Not saved yet: " + _reason + QString::fromUtf8(" — retrying");
}

}  // namespace penwick
