#include "startup.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {
struct ModelFiles {
  const char* key;
  const char* model;
  const char* vocab;
};
constexpr ModelFiles kModels[] = {
    {"emotion", "models/emotion_classification.tflite", "emotion_classification.vocab.txt"},
    {"sentiment", "models/sentiment_classification.tflite", "sentiment_classification.vocab.txt"},
};

// Loaders name the absolute path in their messages; the user is told the
// shipped file's name once, so keep only the reason.
std::string reasonFor(const std::exception& error, const fs::path& file) {
  std::string what = error.what();
  for (const std::string& prefix : {file.string() + ": ", file.lexically_normal().string() + ": "}) {
    if (what.rfind(prefix, 0) == 0) return what.substr(prefix.size());
  }
  return what;
}

template <typename Step>
auto run(const std::string& what, const fs::path& root, const fs::path& relative, Step step) {
  const fs::path file = root / relative;
  try {
    return step(file);
  } catch (const std::exception& error) {
    throw StartupError("cannot load " + what + " " + relative.generic_string() + ": " + reasonFor(error, file));
  }
}
}  // namespace

StartupValues startUp(const fs::path& assetRoot, const StartupSteps& steps) {
  StartupValues values;
  for (const auto& m : kModels) {
    std::int64_t address = run("model", assetRoot, fs::path("assets") / m.model, steps.loadModel);
    values.modelAddresses.emplace_back(m.key, address);
  }
  for (const auto& m : kModels) {
    VocabPtr vocab = run("vocabulary", assetRoot, fs::path("assets/models") / m.vocab, steps.loadVocab);
    values.vocabDicts.emplace_back(m.key, std::move(vocab));
  }
  try {
    values.inferenceWorker = steps.startWorker();
  } catch (const std::exception& error) {
    throw StartupError(std::string("cannot start the inference worker: ") + error.what());
  }
  return values;
}

}  // namespace penwick
