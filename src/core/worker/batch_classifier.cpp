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

// Answers still on their way hold a weak_ptr to _self and give up when it is gone or null, so none
// of them reaches the destroyed object.
BatchClassifier::~BatchClassifier() { *_self = nullptr; }

void BatchClassifier::start(std::vector<std::string> uuids) {
  if (_progress.running) return;
  _queue = std::move(uuids);
  _next = 0;
  // An empty list leaves running false: the listeners hear of it once and nothing is sent.
  _progress = {0, static_cast<int>(_queue.size()), !_queue.empty()};
  notify();
  if (_progress.running) sendNext();
}

void BatchClassifier::cancel() {
  if (!_progress.running) return;
  // The requests on their way are answered and stored; nothing after them is sent.
  _queue.resize(_next);
  // Between calls _next equals done plus _onTheirWay. With 10 sent and 7 answered the total
  // becomes 10, and the run ends after three more answers.
  _progress.total = static_cast<int>(_next);
  if (_progress.done >= _progress.total) _progress.running = false;
  notify();
}

void BatchClassifier::sendNext() {
  // Two each, so a thread that finishes finds its next request waiting while
  // the main thread stores the answer.
  const int onTheirWay = 2 * _worker.threadCount();
  while (_onTheirWay < onTheirWay && _next < _queue.size()) {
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
      // Outside the try, so a note that could not be stored still gives up its place and the next
      // one is sent.
      batch.finishOne();
    };
    auto onError = [self](const Note&, const std::string&) {
      auto alive = self.lock();
      if (alive && *alive) (*alive)->finishOne();
    };
    try {
      makePrediction(note, _models, _vocabs, _worker, onResult, onError, Lane::Batch);
      // Counted after the call because a throw means no answer will come. The answer cannot
      // overtake this line: it is queued to the event loop, not delivered inside makePrediction.
      ++_onTheirWay;
    } catch (const std::exception& e) {
      writeLine(stderr, "cannot classify note " + note.uuid + ": " + e.what());
      ++_progress.done;
    }
  }
  // Also ends a cancelled run, since cancel cut the queue down to _next.
  if (_onTheirWay == 0 && _next >= _queue.size()) _progress.running = false;
  notify();
}

void BatchClassifier::finishOne() {
  --_onTheirWay;
  ++_progress.done;
  sendNext();
}

int BatchClassifier::addListener(std::function<void()> listener) {
  // Ids count up from 1 and are not reused, so an outdated id cannot remove somebody else's
  // listener.
  _listeners.emplace_back(++_nextListener, std::move(listener));
  return _nextListener;
}

void BatchClassifier::removeListener(int id) {
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

void BatchClassifier::notify() {
  // Called from a copy, because a listener may add or remove listeners, which would invalidate the
  // iteration.
  auto listeners = _listeners;
  for (auto& [id, listener] : listeners) listener();
}

}  // namespace penwick
