// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own TensorFlow Lite kernels for the operators the classifiers spend their
// time in, registered on the interpreter options in place of the stock ones.
// A kernel that meets a form it does not cover (a peephole LSTM, integer
// tensors, axes that are not constant, ...) declines while the interpreter
// prepares, and the model is then built again with the stock kernel for it.
#include <span>
#include <string>
#include <utility>
#include <vector>

struct TfLiteInterpreterOptions;

namespace penwick::kernels {

enum class Op { Lstm, Mean, ReduceMax, Sum, Conv2d };

// The operator's TensorFlow Lite name, e.g. "UNIDIRECTIONAL_SEQUENCE_LSTM".
const char* opName(Op op);
std::span<const Op> allOps();

void registerKernels(TfLiteInterpreterOptions* options, std::span<const Op> ops);

// What our kernels did while interpreters prepared on this thread, within a PrepareLogScope.
struct PrepareLog {
  std::vector<Op> used;
  std::vector<std::pair<Op, std::string>> declined;  // operator, reason
};

class PrepareLogScope {
 public:
  explicit PrepareLogScope(PrepareLog& log);
  ~PrepareLogScope();
  PrepareLogScope(const PrepareLogScope&) = delete;
  PrepareLogScope& operator=(const PrepareLogScope&) = delete;

 private:
  PrepareLog* _previous;
};

}  // namespace penwick::kernels
