// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything that must be ready before the window shows: both models, both
// vocabularies and the running inference worker.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/paths.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"
#include "worker/isolate_utils.h"

namespace penwick {

// The three values start-up hands down the window tree, fixed for the run.
struct StartupValues {
  ModelAddresses modelAddresses;
  VocabDicts vocabDicts;
  IsolateUtils* inferenceWorker = nullptr;
};

// A start-up step failed; what() is the one line shown to the user, e.g.
// "cannot load model assets/models/sentiment_classification.tflite: file not found".
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work behind each step; tests put their own in. Each step throws with a
// message that names the file it failed on.
struct StartupSteps {
  // Checks the shipped files against their manifest before anything reads
  // them (skipped when not set).
  std::function<void(const std::filesystem::path&)> checkFiles;
  // The emotion model, then the sentiment model, from the asset root.
  std::function<ModelAddresses(const std::filesystem::path&)> loadModels;
  // The emotion vocabulary, then the sentiment vocabulary.
  std::function<VocabDicts(const std::filesystem::path&)> loadVocabDicts;
  // Checks each vocabulary against its model (skipped when not set).
  std::function<void(const ModelAddresses&, const VocabDicts&)> checkModels;
  // Starts the worker and returns once it takes requests.
  std::function<IsolateUtils*()> startWorker;
};

// TensorFlow Lite, the vocabulary reader, the model checks and the real worker.
StartupSteps defaultStartupSteps();

// Checks the shipped files, loads both models, then both vocabularies, from
// `assetRoot`, checks them against each other, then starts the worker. Stops at the first step that fails and throws StartupError.
StartupValues startUp(const std::filesystem::path& assetRoot, const StartupSteps& steps = defaultStartupSteps());

}  // namespace penwick
