#pragma once
// Everything that must be ready before the window shows: both models, both
// vocabularies and the running inference worker.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "utils/helpers.h"
#include "utils/isolate_utils.h"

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

// The work behind each step; tests put their own in.
struct StartupSteps {
  // Loads one model file and returns the address of its interpreter.
  std::function<std::int64_t(const std::filesystem::path&)> loadModel;
  std::function<VocabPtr(const std::filesystem::path&)> loadVocab;
  // Starts the worker and returns once it takes requests.
  std::function<IsolateUtils*()> startWorker;
};

// TensorFlow Lite, loadVocab and the real worker.
StartupSteps defaultStartupSteps();

// Loads, in this order, the emotion model, the sentiment model, the emotion
// vocabulary and the sentiment vocabulary from `assetRoot`/assets, then starts
// the worker. Stops at the first step that fails and throws StartupError.
StartupValues startUp(const std::filesystem::path& assetRoot, const StartupSteps& steps = defaultStartupSteps());

}  // namespace penwick
