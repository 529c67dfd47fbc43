// Placeholder until the worker module lands; replaced by its strong definition.
#include <cstdio>
#include <functional>

#include "models/note.h"
#include "models/value.h"
#include "utils/helpers.h"

namespace penwick {
class IsolateUtils;
__attribute__((weak)) void makePrediction(const Note&, const ModelAddresses&, const VocabDicts&, IsolateUtils&,
                                          std::function<void(const Note&, const Dict&)>) {
  std::fprintf(stderr, "classification is not available in this build\n");
}
}  // namespace penwick
