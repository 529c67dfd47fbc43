#include "startup.h"

#if __has_include("nlp/tflite_model.h")
#include "nlp/tflite_model.h"
#define PENWICK_HAS_TFLITE_LOADER 1
#endif

namespace penwick {

StartupSteps defaultStartupSteps() {
  StartupSteps steps;
#ifdef PENWICK_HAS_TFLITE_LOADER
  steps.loadModel = [](const std::filesystem::path& file) { return loadModel(file); };
  steps.startWorker = [] {
    // Lives, like the models and the vocabularies, until the process ends.
    auto* worker = new IsolateUtils();
    worker->start();
    return worker;
  };
#else
  steps.loadModel = [](const std::filesystem::path&) -> std::int64_t {
    throw std::runtime_error("this build has no TensorFlow Lite loader");
  };
  steps.startWorker = []() -> IsolateUtils* { throw std::runtime_error("this build has no inference worker"); };
#endif
  steps.loadVocab = [](const std::filesystem::path& file) -> VocabPtr {
    return std::make_shared<const Vocab>(loadVocab(file));
  };
  return steps;
}

}  // namespace penwick
