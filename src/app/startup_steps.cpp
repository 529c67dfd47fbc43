// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/model_check.h"
#include "nlp/model_manifest.h"
#include "nlp/tflite_model.h"
#include "startup.h"

namespace penwick {

StartupSteps defaultStartupSteps() {
  StartupSteps steps;
  steps.checkFiles = [](const std::filesystem::path& root) { checkManifest(root); };
  steps.loadModels = [](const std::filesystem::path& root) { return loadModels(root); };
  steps.loadVocabDicts = [](const std::filesystem::path& root) { return loadVocabDicts(root); };
  steps.checkModels = [](const ModelAddresses& models, const VocabDicts& vocabs) { checkModels(models, vocabs); };
  steps.startWorker = [] {
    // Lives, like the models and the vocabularies, until the process ends:
    // destroying it would stop the worker under a request still in flight.
    auto* worker = new IsolateUtils();
    worker->start();
    return worker;
  };
  return steps;
}

}  // namespace penwick
