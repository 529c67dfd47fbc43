// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shipped models for a benchmark that classifies. An operator that fell
// back to a stock kernel stops the program with the reason: its figures would
// measure the slow path, and scripts/bench must not print them as ours.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nlp/tflite_model.h"
#include "nlp/utils.h"

namespace penwick::bench {

inline ModelAddresses shippedModels(const char* program) {
  ModelAddresses models = loadModels(PENWICK_SOURCE_DIR);
  bool fellBack = false;
  for (const auto& [key, address] : models)
    for (const std::string& why : TfliteModel::fromAddress(address).stockFallbacks()) {
      std::fprintf(stderr, "%s: the %s model runs %s on the stock kernel\n", program, key.c_str(), why.c_str());
      fellBack = true;
    }
  if (fellBack) std::exit(3);
  return models;
}

}  // namespace penwick::bench
