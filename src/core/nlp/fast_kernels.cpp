// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/fast_kernels.h"

#include <tensorflow/lite/c/c_api.h>
#include <tensorflow/lite/c/common.h>

#include <algorithm>
#include <stdexcept>

#include "nlp/kernel_math.h"

// Exported by the 2.2 library; its shipped headers do not declare it.
extern "C" void TfLiteInterpreterOptionsAddBuiltinOp(TfLiteInterpreterOptions* options, int op,
                                                     const TfLiteRegistration* registration, int32_t min_version,
                                                     int32_t max_version);

namespace penwick::kernels {

namespace {

// Builtin operator codes and the parameter structs the 2.2 runtime hands its
// builtin kernels (node->builtin_data), as its schema lays them out.
constexpr int kConv2dCode = 3;
constexpr int kMeanCode = 40;
constexpr int kLstmCode = 44;
constexpr int kSumCode = 74;
constexpr int kReduceMaxCode = 82;

// convPrepare casts values up to kActRelu6 straight to Clamp, so the first four must keep the same
// numbers in both enums.
enum Activation { kActNone = 0, kActRelu, kActReluN1To1, kActRelu6, kActTanh };
enum Padding { kPaddingUnknown = 0, kPaddingSame, kPaddingValid };

// Read in place through a cast of node->builtin_data, so the order and types of the fields must
// match the runtime's struct exactly; reordering them would silently swap strides and dilations.
struct ConvParams {
  Padding padding;
  int strideWidth, strideHeight;
  int dilationWidth, dilationHeight;
  Activation activation;
};

struct LstmParams {
  Activation activation;
  float cellClip, projClip;
  bool timeMajor;
};

struct ReducerParams {
  bool keepDims;
};

// Null outside a PrepareLogScope, in which case decline and prepared record nothing. One per
// thread, so interpreters preparing on different threads do not mix their logs.
thread_local PrepareLog* currentLog = nullptr;

// For an operator form that these kernels do not cover: the reason goes into the log, and the
// returned status makes the interpreter's preparation fail. Shapes that do not fit together go
// through error instead, which leaves the log alone.
TfLiteStatus decline(TfLiteContext* context, Op op, const std::string& reason) {
  if (currentLog) currentLog->declined.emplace_back(op, reason);
  context->ReportError(context, "%s: %s", opName(op), reason.c_str());
  return kTfLiteError;
}

TfLiteStatus prepared(Op op) {
  if (currentLog && std::find(currentLog->used.begin(), currentLog->used.end(), op) == currentLog->used.end())
    currentLog->used.push_back(op);
  return kTfLiteOk;
}

TfLiteStatus error(TfLiteContext* context, Op op, const std::string& what) {
  context->ReportError(context, "%s: %s", opName(op), what.c_str());
  return kTfLiteError;
}

// An optional input left out has index -1 and a short list has no slot at all; both come back as
// nullptr, so callers can test for presence alone. The index i must not be negative.
TfLiteTensor* tensorAt(TfLiteContext* context, const TfLiteIntArray* list, int i) {
  if (i >= list->size || list->data[i] < 0) return nullptr;
  return &context->tensors[list->data[i]];
}

TfLiteTensor* input(TfLiteContext* c, TfLiteNode* n, int i) { return tensorAt(c, n->inputs, i); }
TfLiteTensor* output(TfLiteContext* c, TfLiteNode* n, int i) { return tensorAt(c, n->outputs, i); }

std::vector<int> dimsOf(const TfLiteTensor* t) { return {t->dims->data, t->dims->data + t->dims->size}; }

bool isFloat(const TfLiteTensor* t) { return t && t->type == kTfLiteFloat32; }
// kTfLiteMmapRo marks read-only data of the model itself, which does not change between runs; that
// is what allows prepare to pack it once and invoke to rely on the copy.
bool isConstantFloat(const TfLiteTensor* t) { return isFloat(t) && t->allocation_type == kTfLiteMmapRo; }

TfLiteStatus resize(TfLiteContext* context, TfLiteTensor* t, const std::vector<int>& dims) {
  // ResizeTensor takes ownership of this array, so it must not be freed here.
  TfLiteIntArray* shape = TfLiteIntArrayCreate(static_cast<int>(dims.size()));
  std::copy(dims.begin(), dims.end(), shape->data);
  return context->ResizeTensor(context, t, shape);
}

std::size_t elements(const TfLiteTensor* t) {
  std::size_t n = 1;
  for (int i = 0; i < t->dims->size; ++i) n *= static_cast<std::size_t>(t->dims->data[i]);
  return n;
}

// ---- UNIDIRECTIONAL_SEQUENCE_LSTM ----

// Input slots of the operator.
constexpr int kInput = 0, kInputWeights = 1, kRecurrentWeights = 5, kPeepholes = 9, kBiases = 12, kProjection = 16,
              kOutputState = 18, kCellState = 19, kLayerNorm = 20;

// Kept per node from init to free. packedFrom remembers the address of the input-gate weights the
// pack was made from, null before the first prepare.
struct LstmData {
  LstmWeights weights;
  const void* packedFrom = nullptr;
};

// Returns the first reason this kernel cannot take the node, or an empty string when it can. The
// input count is checked before slots are read, and p before it is used.
std::string lstmUnsupported(TfLiteContext* c, TfLiteNode* n, const LstmParams* p) {
  if (n->inputs->size != 20 && n->inputs->size != 24) return "expects 20 or 24 inputs";
  if (!p) return "no parameters";
  if (p->activation != kActTanh) return "activation other than tanh";
  if (!isFloat(input(c, n, kInput))) return "input is not float32";
  // Each group of four holds the input, forget, cell and output gate in that order: input weights
  // in slots 1 to 4, recurrent ones in 5 to 8, biases in 12 to 15.
  for (int i = 0; i < 4; ++i) {
    if (!isConstantFloat(input(c, n, kInputWeights + i)) || !isConstantFloat(input(c, n, kRecurrentWeights + i)))
      return "weights are not constant float32 (or the input gate is coupled)";
    if (!isConstantFloat(input(c, n, kBiases + i))) return "biases are not constant float32";
  }
  for (int i = 0; i < 3; ++i)
    if (input(c, n, kPeepholes + i)) return "peephole connections";
  if (input(c, n, kProjection) || input(c, n, kProjection + 1)) return "projection";
  for (int i = kLayerNorm; i < n->inputs->size; ++i)
    if (input(c, n, i)) return "layer normalisation";
  if (!isFloat(input(c, n, kOutputState)) || !isFloat(input(c, n, kCellState))) return "state is not float32";
  if (!isFloat(output(c, n, 0))) return "output is not float32";
  return {};
}

void* lstmInit(TfLiteContext*, const char*, size_t) { return new LstmData; }
void lstmFree(TfLiteContext*, void* data) { delete static_cast<LstmData*>(data); }

// Checks the sizes lstmInvoke and packLstm take for granted, packs the weights if needed and sets
// the output shape. The runtime may call it again, for instance after an input was resized.
TfLiteStatus lstmPrepare(TfLiteContext* c, TfLiteNode* n) {
  const auto* p = static_cast<const LstmParams*>(n->builtin_data);
  if (std::string why = lstmUnsupported(c, n, p); !why.empty()) return decline(c, Op::Lstm, why);
  auto* d = static_cast<LstmData*>(n->user_data);
  const TfLiteTensor* in = input(c, n, kInput);
  const TfLiteTensor* forget = input(c, n, kInputWeights + 1);
  if (in->dims->size != 3 || forget->dims->size != 2) return error(c, Op::Lstm, "input must be 3-D, weights 2-D");
  const int nInput = in->dims->data[2], nCell = forget->dims->data[0];
  const int batch = in->dims->data[p->timeMajor ? 1 : 0];
  for (int i = 0; i < 4; ++i) {
    const TfLiteTensor* wi = input(c, n, kInputWeights + i);
    const TfLiteTensor* wr = input(c, n, kRecurrentWeights + i);
    // packLstm reads these arrays by nInput and nCell without looking at their sizes, so a
    // mismatch let through here would read past their end.
    if (elements(wi) != static_cast<std::size_t>(nCell) * nInput || elements(wr) != static_cast<std::size_t>(nCell) * nCell ||
        elements(input(c, n, kBiases + i)) != static_cast<std::size_t>(nCell))
      return error(c, Op::Lstm, "weight shapes do not match the input and cell sizes");
  }
  if (elements(input(c, n, kOutputState)) != static_cast<std::size_t>(batch) * nCell ||
      elements(input(c, n, kCellState)) != static_cast<std::size_t>(batch) * nCell)
    return error(c, Op::Lstm, "state shapes do not match the batch and cell sizes");
  // A repeated prepare with the same weights keeps the pack, since a new batch size or step count
  // does not alter it.
  if (d->packedFrom != input(c, n, kInputWeights)->data.raw_const) {
    const float* wIn[4];
    const float* wRec[4];
    const float* bias[4];
    for (int i = 0; i < 4; ++i) {
      wIn[i] = input(c, n, kInputWeights + i)->data.f;
      wRec[i] = input(c, n, kRecurrentWeights + i)->data.f;
      bias[i] = input(c, n, kBiases + i)->data.f;
    }
    d->weights = packLstm(nInput, nCell, wIn, wRec, bias, p->cellClip);
    d->packedFrom = input(c, n, kInputWeights)->data.raw_const;
  }
  if (resize(c, output(c, n, 0), {in->dims->data[0], in->dims->data[1], nCell}) != kTfLiteOk) return kTfLiteError;
  return prepared(Op::Lstm);
}

// Runs each batch entry as a sequence of its own. The two state tensors are updated in place, so
// the next invocation goes on from where this one ended unless the state is reset.
TfLiteStatus lstmInvoke(TfLiteContext* c, TfLiteNode* n) {
  const auto* p = static_cast<const LstmParams*>(n->builtin_data);
  const auto* d = static_cast<const LstmData*>(n->user_data);
  const TfLiteTensor* in = input(c, n, kInput);
  float* h = input(c, n, kOutputState)->data.f;
  float* cell = input(c, n, kCellState)->data.f;
  float* out = output(c, n, 0)->data.f;
  const int nInput = d->weights.nInput, nCell = d->weights.nCell;
  const int steps = in->dims->data[p->timeMajor ? 0 : 1], batch = in->dims->data[p->timeMajor ? 1 : 0];
  for (int b = 0; b < batch; ++b) {
    // Time-major rows interleave the batches; batch-major ones are contiguous per batch.
    const std::ptrdiff_t inStride = p->timeMajor ? std::ptrdiff_t{batch} * nInput : nInput;
    const std::ptrdiff_t outStride = p->timeMajor ? std::ptrdiff_t{batch} * nCell : nCell;
    // With 2 batches, 5 steps and 3 inputs, batch 1 starts at float 3 and moves by 6 per step when
    // time-major, but starts at 15 and moves by 3 when batch-major.
    const std::ptrdiff_t inBase = p->timeMajor ? std::ptrdiff_t{b} * nInput : std::ptrdiff_t{b} * steps * nInput;
    const std::ptrdiff_t outBase = p->timeMajor ? std::ptrdiff_t{b} * nCell : std::ptrdiff_t{b} * steps * nCell;
    lstmSequence(d->weights, in->data.f + inBase, inStride, steps, h + b * nCell, cell + b * nCell, out + outBase,
                 outStride);
  }
  return kTfLiteOk;
}

// ---- MEAN, REDUCE_MAX, SUM ----

struct ReduceData {
  std::vector<int> axes;
};

void* reduceInit(TfLiteContext*, const char*, size_t) { return new ReduceData; }
void reduceFree(TfLiteContext*, void* data) { delete static_cast<ReduceData*>(data); }

template <Op kOp>
TfLiteStatus reducePrepare(TfLiteContext* c, TfLiteNode* n) {
  const auto* p = static_cast<const ReducerParams*>(n->builtin_data);
  const TfLiteTensor* in = input(c, n, 0);
  const TfLiteTensor* axis = input(c, n, 1);
  if (!p || !isFloat(in) || !isFloat(output(c, n, 0))) return decline(c, kOp, "tensors are not float32");
  if (!axis || axis->type != kTfLiteInt32 || axis->allocation_type != kTfLiteMmapRo)
    return decline(c, kOp, "axes are not constant int32");
  auto* d = static_cast<ReduceData*>(n->user_data);
  d->axes.assign(axis->data.i32, axis->data.i32 + elements(axis));
  // reducedShape throws on an axis out of range, and the exception must not travel through the
  // runtime's C callbacks. reduce repeats the same check at run time and passes once this one has.
  try {
    if (resize(c, output(c, n, 0), reducedShape(dimsOf(in), d->axes, p->keepDims)) != kTfLiteOk) return kTfLiteError;
  } catch (const std::invalid_argument& e) {
    return error(c, kOp, e.what());
  }
  return prepared(kOp);
}

template <Reduction kReduction>
TfLiteStatus reduceInvoke(TfLiteContext* c, TfLiteNode* n) {
  const TfLiteTensor* in = input(c, n, 0);
  reduce(kReduction, in->data.f, dimsOf(in), static_cast<const ReduceData*>(n->user_data)->axes,
         output(c, n, 0)->data.f);
  return kTfLiteOk;
}

// ---- CONV_2D ----

struct ConvData {
  // Refreshed on every successful prepare along with the clamp, whereas the weights are packed
  // again only when the filter's address changes.
  ConvShape shape;
  ConvWeights weights;
  Clamp clamp = Clamp::None;
  const void* packedFrom = nullptr;
};

void* convInit(TfLiteContext*, const char*, size_t) { return new ConvData; }
void convFree(TfLiteContext*, void* data) { delete static_cast<ConvData*>(data); }

// The stock kernels' output size and leading padding for one spatial axis.
void convAxis(Padding padding, int in, int filter, int stride, int dilation, int& out, int& pad) {
  // A filter of 3 with dilation 2 reaches over 5 inputs. For an input of 10, stride 2 and an
  // undilated filter of 3, SAME gives (10 + 1) / 2 = 5 outputs and VALID gives (10 + 2 - 3) / 2 =
  // 4.
  const int effective = (filter - 1) * dilation + 1;
  out = padding == kPaddingSame ? (in + stride - 1) / stride : (in + stride - effective) / stride;
  // In that SAME case (4 * 2 + 3 - 10) / 2 rounds to 0, so the one odd padding input falls at the
  // far end. The max keeps unused trailing inputs from making the padding negative.
  pad = std::max(0, ((out - 1) * stride + effective - in) / 2);
}

TfLiteStatus convPrepare(TfLiteContext* c, TfLiteNode* n) {
  const auto* p = static_cast<const ConvParams*>(n->builtin_data);
  const TfLiteTensor* in = input(c, n, 0);
  const TfLiteTensor* filter = input(c, n, 1);
  const TfLiteTensor* bias = input(c, n, 2);
  if (!p || !isFloat(in) || !isFloat(output(c, n, 0))) return decline(c, Op::Conv2d, "tensors are not float32");
  if (!isConstantFloat(filter) || (bias && !isConstantFloat(bias)))
    return decline(c, Op::Conv2d, "filter or bias is not constant float32");
  if (p->activation > kActRelu6) return decline(c, Op::Conv2d, "activation other than none or a ReLU");
  if (p->padding != kPaddingSame && p->padding != kPaddingValid) return decline(c, Op::Conv2d, "unknown padding");
  if (in->dims->size != 4 || filter->dims->size != 4) return error(c, Op::Conv2d, "input and filter must be 4-D");
  if (filter->dims->data[3] != in->dims->data[3])
    return decline(c, Op::Conv2d, "filter channels differ from the input's (grouped convolution)");
  if (bias && elements(bias) != static_cast<std::size_t>(filter->dims->data[0]))
    return error(c, Op::Conv2d, "bias size differs from the output channels");
  auto* d = static_cast<ConvData*>(n->user_data);
  ConvShape s;
  s.batch = in->dims->data[0];
  s.inH = in->dims->data[1];
  s.inW = in->dims->data[2];
  s.inC = in->dims->data[3];
  s.outC = filter->dims->data[0];
  s.kH = filter->dims->data[1];
  s.kW = filter->dims->data[2];
  // A stride of 0 would divide by zero in convAxis, so anything below 1 counts as 1.
  s.strideH = std::max(1, p->strideHeight);
  s.strideW = std::max(1, p->strideWidth);
  s.dilationH = std::max(1, p->dilationHeight);
  s.dilationW = std::max(1, p->dilationWidth);
  convAxis(p->padding, s.inH, s.kH, s.strideH, s.dilationH, s.outH, s.padTop);
  convAxis(p->padding, s.inW, s.kW, s.strideW, s.dilationW, s.outW, s.padLeft);
  if (s.outH < 0 || s.outW < 0) return error(c, Op::Conv2d, "filter larger than the input");
  d->shape = s;
  d->clamp = static_cast<Clamp>(p->activation);
  // The packed layout depends on the filter's dimensions alone, so a resized input needs a new
  // shape but no new pack.
  if (d->packedFrom != filter->data.raw_const) {
    d->weights = packConv(s, filter->data.f, bias ? bias->data.f : nullptr);
    d->packedFrom = filter->data.raw_const;
  }
  if (resize(c, output(c, n, 0), {s.batch, s.outH, s.outW, s.outC}) != kTfLiteOk) return kTfLiteError;
  return prepared(Op::Conv2d);
}

TfLiteStatus convInvoke(TfLiteContext* c, TfLiteNode* n) {
  const auto* d = static_cast<const ConvData*>(n->user_data);
  conv2d(d->shape, d->weights, d->clamp, input(c, n, 0)->data.f, output(c, n, 0)->data.f);
  return kTfLiteOk;
}

struct Kernel {
  Op op;
  int code;
  TfLiteRegistration registration;
};

// MEAN, REDUCE_MAX and SUM share one init, free and prepare body and differ in the template
// arguments, so an entry must name matching Op, code and Reduction.
const Kernel kKernels[] = {
    {Op::Lstm, kLstmCode, {lstmInit, lstmFree, lstmPrepare, lstmInvoke, nullptr, kLstmCode, nullptr, 1}},
    {Op::Mean, kMeanCode,
     {reduceInit, reduceFree, reducePrepare<Op::Mean>, reduceInvoke<Reduction::Mean>, nullptr, kMeanCode, nullptr, 1}},
    {Op::ReduceMax, kReduceMaxCode,
     {reduceInit, reduceFree, reducePrepare<Op::ReduceMax>, reduceInvoke<Reduction::Max>, nullptr, kReduceMaxCode,
      nullptr, 1}},
    {Op::Sum, kSumCode,
     {reduceInit, reduceFree, reducePrepare<Op::Sum>, reduceInvoke<Reduction::Sum>, nullptr, kSumCode, nullptr, 1}},
    {Op::Conv2d, kConv2dCode, {convInit, convFree, convPrepare, convInvoke, nullptr, kConv2dCode, nullptr, 1}},
};

// allOps hands out this list, not kKernels, so a kernel added there must be added here too.
constexpr Op kAllOps[] = {Op::Lstm, Op::Mean, Op::ReduceMax, Op::Sum, Op::Conv2d};

}  // namespace

const char* opName(Op op) {
  switch (op) {
    case Op::Lstm: return "UNIDIRECTIONAL_SEQUENCE_LSTM";
    case Op::Mean: return "MEAN";
    case Op::ReduceMax: return "REDUCE_MAX";
    case Op::Sum: return "SUM";
    case Op::Conv2d: return "CONV_2D";
  }
  return "?";
}

std::span<const Op> allOps() { return kAllOps; }

void registerKernels(TfLiteInterpreterOptions* options, std::span<const Op> ops) {
  for (const Kernel& k : kKernels)
    if (std::find(ops.begin(), ops.end(), k.op) != ops.end())
      // Every version the model may name: the parameters we read are those of version 1 on.
      TfLiteInterpreterOptionsAddBuiltinOp(options, k.code, &k.registration, 1, 16);
}

// Scopes nest: the previous log is kept and comes back when this one ends, so they must end in
// reverse order, on the thread that opened them. The log must outlive the scope.
PrepareLogScope::PrepareLogScope(PrepareLog& log) : _previous(currentLog) { currentLog = &log; }
PrepareLogScope::~PrepareLogScope() { currentLog = _previous; }

}  // namespace penwick::kernels
