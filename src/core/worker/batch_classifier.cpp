// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker/batch_classifier.h"

#include <stdexcept>

#include "base/diagnostics.h"
#include "nlp/utils.h"
#include "worker/isolate_utils.h"

namespace penwick {

BatchClassifier::BatchClassifier(IsolateUtils& worker, ModelAddresses models, VocabDicts vocabs, Store store,
                                 Fetch fetch)
    : _worker(worker),
      _models(std::move(models)),
      _vocabs(std::move(vocabs)),
      _store(std::move(store)),
      _fetch(std::move(fetch)),
      _self(std::make_shared<BatchClassifier*>(this)) {}

BatchClassifier::~BatchClassifier() { *_self = nullptr; }

void BatchClassifier::start(std::vector<std::string> uuids) {
  if (_progress.running) return;
  _queue = std::move(uuids);
  _next = 0;
  _progress = {0, static_cast<int>(_queue.size()), !_queue.empty()};
  notify();
  if (_progress.running) sendNext();
}

void BatchClassifier::cancel() {
  if (!_progress.running) return;
  // The request on its way is answered and stored; nothing after it is sent.
  _queue.resize(_next);
  _progress.total = static_cast<int>(_next);
  if (_progress.done >= _progress.total) _progress.running = false;
  notify();
}

void BatchClassifier::sendNext() {
  while (_next < _queue.size()) {
    std::optional<Note> fetched;
    try {
      fetched = _fetch ? _fetch(_queue[_next]) : std::nullopt;
    } catch (const std::exception& e) {
      writeLine(stderr, "cannot read note " + _queue[_next] + ": " + e.what());
    }
    ++_next;
    if (!fetched || !hasWords(fetched->text)) {  // gone, or nothing to send: no answer would come
      ++_progress.done;
      continue;
    }
    const Note& note = *fetched;
    std::weak_ptr<BatchClassifier*> self = _self;
    auto onResult = [self](const Note& sent, const Dict& result) {
      auto alive = self.lock();
      if (!alive || !*alive) return;
      BatchClassifier& batch = **alive;
      try {
        if (batch._store) batch._store(sent, result);
      } catch (const std::exception& e) {
        writeLine(stderr, "storing the classification of note " + sent.uuid + " failed: " + e.what());
      }
      batch.finishOne();
    };
    auto onError = [self](const Note&, const std::string&) {
      auto alive = self.lock();
      if (alive && *alive) (*alive)->finishOne();
    };
    try {
      makePrediction(note, _models, _vocabs, _worker, onResult, onError);
      return;  // one request at a time: the answer sends the next
    } catch (const std::exception& e) {
      writeLine(stderr, "cannot classify note " + note.uuid + ": " + e.what());
      ++_progress.done;
    }
  }
  _progress.running = false;
  notify();
}

void BatchClassifier::finishOne() {
  ++_progress.done;
  if (_next < _queue.size()) {
    notify();
    sendNext();
    return;
  }
  _progress.running = false;
  notify();
}

int BatchClassifier::addListener(std::function<void()> listener) {
  _listeners.emplace_back(++_nextListener, std::move(listener));
  return _nextListener;
}

void BatchClassifier::removeListener(int id) {
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

void BatchClassifier::notify() {
  auto listeners = _listeners;
  for (auto& [id, listener] : listeners) listener();
}

}  // namespace penwick
