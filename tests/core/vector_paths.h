// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tests that run our kernels run them on every vector path this processor has,
// or only on the one PENWICK_KERNELS forces (a forced path the processor lacks
// fails the test with the reason).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nlp/kernel_math.h"

namespace penwick::testing {

inline std::vector<kernels::VectorPath> testedPaths() {
  if (const char* forced = std::getenv("PENWICK_KERNELS"); forced && *forced) return {kernels::pathFromEnvironment()};
  std::vector<kernels::VectorPath> all;
  for (kernels::VectorPath p : {kernels::VectorPath::Portable, kernels::VectorPath::Avx2, kernels::VectorPath::Avx512})
    if (kernels::pathAvailable(p)) all.push_back(p);
  return all;
}

// Runs `body` once on each tested path, naming the path in its failures, and
// puts back the path it found.
template <typename Body>
void onEachPath(Body&& body) {
  struct Restore {
    kernels::VectorPath path = kernels::vectorPath();
    ~Restore() { kernels::setVectorPath(path); }
  } restore;
  for (kernels::VectorPath p : testedPaths()) {
    kernels::setVectorPath(p);
    SCOPED_TRACE(std::string("kernel path ") + kernels::pathName(p));
    body(p);
  }
}

}  // namespace penwick::testing
