// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Classify all": classifies many notes in the background in the worker's batch
// lane, a few requests per inference thread on their way at once, so every core
// has work while a note the user classifies meanwhile goes before all the rest.
// Each answer is stored as it arrives (on the main thread), in whatever order
// the threads finish; the run goes on whichever page is shown until it ends or
// is cancelled.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/note.h"
#include "models/value.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

namespace penwick {

class IsolateUtils;

class BatchClassifier {
 public:
  struct Progress {
    int done = 0;   // answered, stored or failed
    int total = 0;  // of this run
    bool running = false;
  };
  // Stores one answer; may throw (the note is then counted as done and the run goes on).
  using Store = std::function<void(const Note& sent, const Dict& result)>;
  // Reads a note whole when its turn comes; none when it is gone.
  using Fetch = std::function<std::optional<Note>(const std::string& uuid)>;

  BatchClassifier(IsolateUtils& worker, ModelAddresses models, VocabDicts vocabs, Store store, Fetch fetch);
  ~BatchClassifier();
  BatchClassifier(const BatchClassifier&) = delete;
  BatchClassifier& operator=(const BatchClassifier&) = delete;

  // Starts a run over the notes with these uuids, each read when it is sent
  // (a note deleted meanwhile is passed over); does nothing while one runs.
  void start(std::vector<std::string> uuids);
  // Sends nothing more; the requests on their way are still answered and stored.
  void cancel();
  const Progress& progress() const { return _progress; }

  // Called after every change of progress.
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  void sendNext();
  void finishOne();
  void notify();

  IsolateUtils& _worker;
  ModelAddresses _models;
  VocabDicts _vocabs;
  Store _store;
  Fetch _fetch;
  std::vector<std::string> _queue;
  size_t _next = 0;
  int _onTheirWay = 0;
  Progress _progress;
  std::vector<std::pair<int, std::function<void()>>> _listeners;
  int _nextListener = 0;
  std::shared_ptr<BatchClassifier*> _self;  // answers check it: they may outlive this object
};

}  // namespace penwick
