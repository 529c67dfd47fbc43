#include "nlp/tflite_model.h"
#include "startup.h"

#if __has_include("utils/isolate_utils.cpp") || defined(PENWICK_HAS_WORKER)
#define PENWICK_WORKER_READY 1
#endif

namespace penwick {

StartupSteps defaultStartupSteps() {
  StartupSteps steps;
  steps.loadModels = [](const std::filesystem::path& root) { return loadModels(root); };
  steps.loadVocabDicts = [](const std::filesystem::path& root) { return loadVocabDicts(root); };
#ifdef PENWICK_WORKER_READY
  steps.startWorker = [] {
    // Lives, like the models and the vocabularies, until the process ends.
    auto* worker = new IsolateUtils();
    worker->start();
    return worker;
  };
#else
  steps.startWorker = []() -> IsolateUtils* { return nullptr; };
#endif
  return steps;
}

}  // namespace penwick
