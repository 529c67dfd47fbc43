// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Classify as I write": when the user turns it on, a note is classified a few
// seconds after its last save, as if its Classify button had been pressed.
// Off, saving never asks for a classification.
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "models/mood.h"
#include "models/note.h"
#include "models/value.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

class QTimer;

namespace penwick {

class IsolateUtils;

class ClassifyAsIWrite : public QObject {
  Q_OBJECT
 public:
  static constexpr int kAfterSaveMs = 3000;

  struct Journal {
    // The note as stored, with what its labels were given to; none when gone.
    std::function<std::optional<Note>(const std::string& uuid)> find;
    std::function<std::optional<MoodFacts>(const std::string& uuid)> moodFacts;
    // Whether typed text of the note is still on its way to the store.
    std::function<bool(const std::string& uuid)> savePending;
    // Stores an answer, as the Classify button's answers are stored.
    std::function<void(const Note& sent, const Dict& result)> store;
  };

  ClassifyAsIWrite(Journal journal, ModelAddresses models, VocabDicts vocabs, IsolateUtils* worker,
                   QObject* parent = nullptr);

  bool isOn() const { return _on; }
  // Off drops every wait.
  void setOn(bool on);
  void setDelay(int milliseconds) { _delayMs = milliseconds; }

  // The user's text of this note was handed to the store: the wait starts anew.
  void noteSaved(const std::string& uuid);
  bool isWaiting(const std::string& uuid) const { return _waiting.contains(uuid); }

 signals:
  void onChanged(bool on);

 private:
  void due(const std::string& uuid);

  Journal _journal;
  ModelAddresses _models;
  VocabDicts _vocabs;
  IsolateUtils* _worker;
  bool _on = false;
  int _delayMs = kAfterSaveMs;
  std::map<std::string, QTimer*> _waiting;
};

}  // namespace penwick
