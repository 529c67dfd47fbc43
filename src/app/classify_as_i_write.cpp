// SPDX-License-Identifier: GPL-3.0-or-later
#include "classify_as_i_write.h"

#include <QTimer>

#include "base/diagnostics.h"
#include "nlp/utils.h"
#include "worker/isolate_utils.h"

namespace penwick {

ClassifyAsIWrite::ClassifyAsIWrite(Journal journal, ModelAddresses models, VocabDicts vocabs, IsolateUtils* worker,
                                   QObject* parent)
    : QObject(parent),
      _journal(std::move(journal)),
      _models(std::move(models)),
      _vocabs(std::move(vocabs)),
      _worker(worker) {}

// Waits are dropped, not paused: notes saved before switching off are not taken up again when it
// is switched on. A late timeout is harmless because due() finds no entry.
void ClassifyAsIWrite::setOn(bool on) {
  if (on == _on) return;
  _on = on;
  if (!on) {
    for (auto& [uuid, timer] : _waiting) timer->deleteLater();
    _waiting.clear();
  }
  emit onChanged(on);
}

void ClassifyAsIWrite::noteSaved(const std::string& uuid) {
  if (!_on || !_worker) return;
  // Each note has its own timer; operator[] adds a null pointer for a note not yet waiting.
  QTimer*& timer = _waiting[uuid];
  if (!timer) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, uuid] { due(uuid); });
  }
  // Starting a running timer restarts it, so with the default 3000 ms, saves at 0 s and 2 s lead
  // to one run at 5 s.
  timer->start(_delayMs);
}

void ClassifyAsIWrite::due(const std::string& uuid) {
  auto it = _waiting.find(uuid);
  if (it == _waiting.end()) return;
  // Text still on its way: classify it once it has landed.
  if (_journal.savePending && _journal.savePending(uuid)) {
    it->second->start(_delayMs);
    return;
  }
  // The timer is still emitting timeout, and uuid refers to the copy held by its connection, so
  // the deletion must wait until this call is over.
  it->second->deleteLater();
  _waiting.erase(it);
  std::optional<Note> note;
  try {
    note = _journal.find ? _journal.find(uuid) : std::nullopt;
    if (!note || !hasWords(note->text)) return;
    // Labels already given to this very text stay.
    if (note->emotionLabel && !isMoodStale(*note, _journal.moodFacts ? _journal.moodFacts(uuid) : std::nullopt,
                                           note->text))
      return;
    // The callback holds its own copy of store, so an answer that comes later does not reach
    // through this object.
    makePrediction(*note, _models, _vocabs, *_worker, [store = _journal.store](const Note& sent, const Dict& result) {
      if (store) store(sent, result);
    });
  } catch (const std::exception& e) {
    writeLine(stderr, "cannot classify note " + uuid + " as it was written: " + e.what());
  }
}

}  // namespace penwick
