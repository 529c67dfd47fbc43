// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

namespace penwick {

namespace {
// Returns whatever the step returns, including nothing, and turns any std::exception into a
// StartupError with the prefix before its message. Other thrown types pass through unchanged.
template <typename Step>
auto run(Step&& step, const std::string& prefix = {}) {
  try {
    return step();
  } catch (const std::exception& error) {
    throw StartupError(prefix + error.what());
  }
}
}  // namespace

StartupValues startUp(const std::filesystem::path& assetRoot, const StartupSteps& steps) {
  StartupValues values;
  if (steps.checkFiles) run([&] { steps.checkFiles(assetRoot); });
  values.modelAddresses = run([&] { return steps.loadModels(assetRoot); });
  values.vocabDicts = run([&] { return steps.loadVocabDicts(assetRoot); });
  // Runs after both loads because it compares their results, and before the worker so that a
  // mismatch starts no thread.
  if (steps.checkModels) run([&] { steps.checkModels(values.modelAddresses, values.vocabDicts); });
  values.inferenceWorker = run([&] { return steps.startWorker(); }, "cannot start the inference worker: ");
  return values;
}

}  // namespace penwick
