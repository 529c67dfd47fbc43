// SPDX-License-Identifier: GPL-3.0-or-later
// Our own kernels against the stock ones: the shipped models on every input
// length they meet, and the arithmetic on shapes and sizes beyond them, on
// every vector path the processor has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "nlp/fast_kernels.h"
#include "nlp/kernel_math.h"
#include "nlp/model_check.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "vector_paths.h"

namespace penwick {
namespace {

using kernels::VectorPath;

// Runs our kernels on random input and compares them, within a relative tolerance, with a
// reference. The shipped models go against the same files on stock kernels; reductions, the LSTM
// and the convolution go against plain formulas summed in double precision. Each numeric test
// forces one vector path after another and reseeds its generator for each, so every path gets the
// same data. The forced path outlasts the call that sets it, so the fixtures put the first one
// back afterwards. The model tests share two lists loaded once, with emotion at index 0 and
// sentiment at index 1.
const std::filesystem::path kModels = std::filesystem::path(PENWICK_SOURCE_DIR) / "assets/models";
constexpr double kTolerance = 1e-5;

using testing::testedPaths;
using kernels::pathName;

// Restores the processor's own path after a test forced one.
class BothPaths : public ::testing::Test {
 protected:
  // gtest calls this even when an assertion has ended the test body early, so a forced path does
  // not carry over into the next test.
  void TearDown() override { kernels::setVectorPath(_initial); }

 private:
  // Read while gtest constructs the fixture, which it does anew for each test, so before the body
  // can force another path.
  VectorPath _initial = kernels::vectorPath();
};

// ASSERT macros return from this function only: the first bad element ends the comparison, and the
// calling test goes on with its next case. The size check has to come first because the loop
// indexes both spans with the same i.
void expectNear(std::span<const float> ours, std::span<const float> reference, const std::string& what) {
  ASSERT_EQ(ours.size(), reference.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The bound is relative above 1 and absolute below: a reference of 50 allows 5e-4, while 0.01
    // still allows 1e-5. Without the floor of 1, a reference of 0 would demand exact equality.
    const double scale = std::max(1.0, std::abs(static_cast<double>(reference[i])));
    ASSERT_NEAR(ours[i], reference[i], kTolerance * scale) << what << ", element " << i;
  }
}

// ---- the shipped models, ours against the stock kernels ----

class ShippedModelKernels : public BothPaths {
 protected:
  // Runs once before the suite's first test. The order of the keys fixes the indices the tests use
  // in both lists.
  static void SetUpTestSuite() {
    setDiagnosticOutput(nullptr);
    for (const char* key : {"emotion", "sentiment"}) {
      const auto file = kModels / (std::string(key) + "_classification.tflite");
      ours.push_back(TfliteModel::fromFile(file, {}, Kernels::Ours));
      stock.push_back(TfliteModel::fromFile(file, {}, Kernels::Stock));
    }
  }
  // With --gtest_repeat the set-up runs again in the same process and appends to these static
  // lists, so they have to be emptied here.
  static void TearDownTestSuite() {
    ours.clear();
    stock.clear();
  }
  static inline std::vector<std::unique_ptr<TfliteModel>> ours, stock;
};

// The equality tests below depend on this one: if an operator had fallen back to the stock kernel,
// both sides would run the same code and agree without proving anything.
TEST_F(ShippedModelKernels, HotOperatorsRunOnOurKernels) {
  using ::testing::UnorderedElementsAre;
  EXPECT_THAT(ours[0]->ownKernels(), UnorderedElementsAre("UNIDIRECTIONAL_SEQUENCE_LSTM", "MEAN", "REDUCE_MAX"));
  EXPECT_THAT(ours[1]->ownKernels(), UnorderedElementsAre("UNIDIRECTIONAL_SEQUENCE_LSTM", "SUM", "REDUCE_MAX"));
  // The message is evaluated only when the expectation fails, which is when the list has an
  // element. Calling front() on an empty vector would be undefined.
  for (const auto& m : ours) EXPECT_TRUE(m->stockFallbacks().empty()) << m->stockFallbacks().front();
  for (const auto& m : stock) EXPECT_TRUE(m->ownKernels().empty());
}

// Every length the emotion model is run on (2 to 512 ids), with and without [CLS] first.
TEST_F(ShippedModelKernels, EmotionEqualsStockAtEveryLength) {
  constexpr std::int32_t kCls = 2, kSep = 3;
  // Ids past the model's own table would read outside it.
  const auto kVocab = static_cast<std::int32_t>(embeddingRows(ours[0]->bytes()).value());
  // Neighbours of powers of two (7, 8, 9 or 255, 256, 257) leave different remainders after a
  // vector loop. At length 2 the two end markers can take up the whole input.
  const int lengths[] = {2, 3, 4, 7, 8, 9, 16, 31, 33, 64, 100, 128, 255, 256, 257, 300, 384, 500, 511, 512};
  const int outputShape[] = {1, 6};
  for (VectorPath path : testedPaths()) {
    kernels::setVectorPath(path);
    std::mt19937 rng(7);
    // Both bounds are inclusive, hence kVocab - 1 for the last row. Starting at 4 keeps the ids 2
    // and 3 for the markers set below.
    std::uniform_int_distribution<std::int32_t> id(4, kVocab - 1);
    for (int n : lengths)
      for (bool cls : {true, false}) {
        std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
        for (auto& v : ids) v = id(rng);
        // The markers overwrite ids already drawn, so the generator advances by n with or without
        // [CLS].
        if (cls) ids.front() = kCls;
        ids.back() = kSep;
        // The same two model objects run at each new length, growing from 2 to 512 within a path
        // and dropping back to 2 at the start of the next.
        const int inputShape[] = {1, n};
        std::array<float, 6> a{}, b{};
        ours[0]->run(std::span<const std::int32_t>(ids), inputShape, a, outputShape);
        stock[0]->run(std::span<const std::int32_t>(ids), inputShape, b, outputShape);
        expectNear(a, b, std::string(pathName(path)) + ", " + std::to_string(n) + " ids" + (cls ? " from [CLS]" : ""));
      }
  }
}

// The sentiment model's fixed 256 slots, filled from none to all.
TEST_F(ShippedModelKernels, SentimentEqualsStockAtEveryFill) {
  const auto kVocab = static_cast<int>(embeddingRows(ours[1]->bytes()).value());
  // A fill of 0 gives an input of zeros alone, 255 leaves a single zero at the end and 256 leaves
  // none.
  const int filled[] = {0, 1, 2, 3, 17, 64, 128, 200, 254, 255, 256};
  const int inputShape[] = {1, 256}, outputShape[] = {1, 2};
  for (VectorPath path : testedPaths()) {
    kernels::setVectorPath(path);
    std::mt19937 rng(11);
    // Starts at 1 because 0 is the value of an unfilled slot; a drawn 0 would make the real fill
    // smaller than n.
    std::uniform_int_distribution<int> id(1, kVocab - 1);
    for (int n : filled) {
      std::vector<float> ids(256, 0.0f);
      for (int i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = static_cast<float>(id(rng));
      std::array<float, 2> a{}, b{};
      ours[1]->run(std::span<const float>(ids), inputShape, a, outputShape);
      stock[1]->run(std::span<const float>(ids), inputShape, b, outputShape);
      expectNear(a, b, std::string(pathName(path)) + ", " + std::to_string(n) + " ids");
    }
  }
}

// ---- the arithmetic on its own, against direct formulas ----

std::vector<float> randomValues(std::size_t n, std::mt19937& rng, float scale = 1.0f) {
  std::uniform_real_distribution<float> u(-scale, scale);
  std::vector<float> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

class KernelMath : public BothPaths {};

// An input shape, the axes to reduce and the shape that must remain. An empty remaining shape
// means one value, since a product over no dimensions is 1.
struct ReduceCase {
  std::vector<int> dims, axes;
  std::vector<int> shape;  // kept dimensions
};

// The reference visits every input element, works out from its coordinates which output it belongs
// to, and gathers the sum and maximum there. It is slow but shares no code with the kernels.
TEST_F(KernelMath, ReductionsOverAnyAxes) {
  const ReduceCase cases[] = {
      {{1, 7, 48}, {1}, {1, 48}},          // emotion pooling
      {{1, 512, 48}, {1}, {1, 48}},        //
      {{1, 256, 1}, {1}, {1, 1}},          // sentiment mask count
      {{1, 256, 64}, {1}, {1, 64}},        // sentiment pooling
      {{1, 300, 13}, {-2}, {1, 13}},       // negative axis, odd width
      {{2, 3, 4}, {0, 2}, {3}},            // two separate axes
      {{2, 3, 4, 5}, {1, 2}, {2, 5}},      // adjacent axes
      {{2, 3, 4}, {0, 1, 2}, {}},          // everything
      {{4, 3}, {1, 1, -1}, {4}},           // repeated axes
      {{37}, {0}, {}},                     // one run longer than the vector width
      {{3, 1, 4}, {1}, {3, 4}},            // a size-1 axis
      {{5, 2, 1, 3}, {0, 3}, {2, 1}},      // outer and inner axes with a size-1 between
  };
  for (VectorPath path : testedPaths()) {
    kernels::setVectorPath(path);
    std::mt19937 rng(3);
    for (const ReduceCase& c : cases) {
      EXPECT_EQ(kernels::reducedShape(c.dims, c.axes, false), c.shape);
      // With the last argument true the reduced axes stay in the list, so the rank must equal the
      // input's.
      std::vector<int> kept = kernels::reducedShape(c.dims, c.axes, true);
      EXPECT_EQ(kept.size(), c.dims.size());
      std::size_t total = 1, outSize = 1;
      for (int d : c.dims) total *= static_cast<std::size_t>(d);
      for (int d : c.shape) outSize *= static_cast<std::size_t>(d);
      const std::vector<float> in = randomValues(total, rng, 3.0f);
      // Direct: each input element goes to the output index of its kept coordinates.
      std::vector<bool> reduced(c.dims.size());
      // A negative axis counts from the back: for {4, 3}, -1 becomes 1. Setting a flag makes
      // repeats harmless, so {1, 1, -1} marks axis 1 three times and still reduces it once.
      for (int a : c.axes) reduced[static_cast<std::size_t>(a < 0 ? a + static_cast<int>(c.dims.size()) : a)] = true;
      // The maxima start at -1e30, far below the inputs, which lie between -3 and 3.
      std::vector<double> sum(outSize, 0.0), max(outSize, -1e30);
      // The number of inputs folded into one output, used as the divisor of the mean: {2, 3, 4, 5}
      // over axes 1 and 2 has 120 inputs and 10 outputs, so 12 each.
      std::size_t count = total / outSize;
      for (std::size_t i = 0; i < total; ++i) {
        std::size_t rest = i, at = 0, stride = 1;
        // Peels coordinates off the flat index from the last, fastest-moving dimension to the
        // first. For {2, 3, 4} over axes 0 and 2, i = 17 gives 17 % 4 = 1 (reduced), 4 % 3 = 1
        // (kept) and 1 % 2 = 1 (reduced), so it lands in output 1. The test comes before the
        // decrement, so the unsigned d never wraps inside the body.
        for (std::size_t d = c.dims.size(); d-- > 0;) {
          const std::size_t coord = rest % static_cast<std::size_t>(c.dims[d]);
          rest /= static_cast<std::size_t>(c.dims[d]);
          // The division above must happen for reduced axes too, or the coordinates of the
          // remaining dimensions would be wrong. Only kept axes widen the stride, as only they
          // exist in the output.
          if (reduced[d]) continue;
          at += coord * stride;
          stride *= static_cast<std::size_t>(c.dims[d]);
        }
        sum[at] += in[i];
        max[at] = std::max(max[at], static_cast<double>(in[i]));
      }
      const std::string what = std::string(pathName(path)) + ", " + ::testing::PrintToString(c.dims) + " over " +
                               ::testing::PrintToString(c.axes);
      for (auto [op, name] : {std::pair{kernels::Reduction::Sum, "sum"}, std::pair{kernels::Reduction::Mean, "mean"},
                              std::pair{kernels::Reduction::Max, "max"}}) {
        std::vector<float> out(outSize), expected(outSize);
        kernels::reduce(op, in.data(), c.dims, c.axes, out.data());
        for (std::size_t i = 0; i < outSize; ++i)
          expected[i] = static_cast<float>(op == kernels::Reduction::Max    ? max[i]
                                           : op == kernels::Reduction::Mean ? sum[i] / static_cast<double>(count)
                                                                            : sum[i]);
        expectNear(out, expected, what + " (" + name + ")");
      }
    }
  }
  // A shape of rank 2 has axes 0 and 1, so axis 2 must be refused.
  EXPECT_THROW(kernels::reducedShape(std::vector<int>{2, 3}, std::vector<int>{2}, false), std::invalid_argument);
}

// One random LSTM to try. A clip of 0 means no clipping, and the default padding bounds pad
// nothing, since no step is below 0 or reaches 1 << 30.
struct LstmCase {
  int nInput, nCell, steps;
  float clip;
  // Steps before padBefore and from padFrom on read the padding row, as the
  // shipped models' LSTMs do: its last input is a mark whose input and forget
  // weights are -1000, so the state empties and stays empty.
  int padBefore = 0, padFrom = 1 << 30;
  bool twice = false;  // every word read twice in a row ("very very")
};

// Packs random weights, runs lstmSequence once over the whole sequence, then repeats it step by
// step from the formula in double. The final states are compared as well as the outputs.
TEST_F(KernelMath, LstmOfAnySizeEqualsTheFormula) {
  const LstmCase cases[] = {
      {33, 48, 64, 0},   // the emotion model's sizes
      {1, 1, 5, 0},      //
      {7, 5, 9, 0},      // cells fewer than a vector
      {16, 8, 3, 0},     // exactly one vector
      {20, 67, 40, 0},   // more than one block of columns, with a remainder
      {33, 130, 4, 0},   //
      {12, 24, 30, 0.5f},  // cell clipping
      {9, 16, 40, 0, 0, 13},  // padding after the words
      {9, 16, 40, 0, 6, 30, true},  // padding before and after, words repeated
      {9, 16, 9, 0, 2, 5},    // fewer than four words between
  };
  auto sigmoid = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
  for (VectorPath path : testedPaths()) {
    kernels::setVectorPath(path);
    std::mt19937 rng(5);
    for (const LstmCase& c : cases) {
      const std::size_t ni = static_cast<std::size_t>(c.nInput), nc = static_cast<std::size_t>(c.nCell);
      // Index 0 is the input gate, 1 the forget gate, 2 the candidate value and 3 the output gate,
      // as the formula below uses them.
      std::array<std::vector<float>, 4> wIn, wRec, bias;
      const float* wInP[4];
      const float* wRecP[4];
      const float* biasP[4];
      const bool padded = c.padBefore > 0 || c.padFrom < c.steps;
      for (int g = 0; g < 4; ++g) {
        wIn[g] = randomValues(nc * ni, rng, 0.5f);
        wRec[g] = randomValues(nc * nc, rng, 0.5f);
        bias[g] = randomValues(nc, rng, 0.5f);
        // On a padding row the last input is 1, so the sums of gates 0 and 1 fall to about -1000.
        // In the reference, exp(1000) overflows to infinity and the sigmoid becomes exactly 0:
        // nothing is kept and nothing added, the cell is 0, and the output is a gate times
        // tanh(0), also 0.
        if (padded && g < 2)
          for (std::size_t j = 0; j < nc; ++j) wIn[g][j * ni + ni - 1] = -1000.0f;
        // These pointers lead into the vectors' own buffers, so the vectors must not be refilled
        // before packLstm has been called.
        wInP[g] = wIn[g].data();
        wRecP[g] = wRec[g].data();
        biasP[g] = bias[g].data();
      }
      const kernels::LstmWeights w = kernels::packLstm(c.nInput, c.nCell, wInP, wRecP, biasP, c.clip);
      std::vector<float> x = randomValues(ni * static_cast<std::size_t>(c.steps), rng);
      const auto isPad = [&](int t) { return t < c.padBefore || t >= c.padFrom; };
      if (padded)
        for (int t = 0; t < c.steps; ++t) {
          float* row = x.data() + static_cast<std::size_t>(t) * ni;
          // Clearing the row keeps the mark at 0 on word rows, where the -1000 weights must add
          // nothing; word rows fill only the first ni - 1 inputs.
          std::fill(row, row + ni, 0.0f);
          // Words at an odd distance from the first copy the row above: with padBefore 6, step 7
          // repeats step 6. The first word has distance 0 and is never a copy, so row - ni stays
          // inside x.
          if (isPad(t))
            row[ni - 1] = 1.0f;
          else if (c.twice && (t - c.padBefore) % 2 == 1)
            std::copy_n(row - ni, ni, row);
          else
            std::copy_n(randomValues(ni - 1, rng).begin(), ni - 1, row);
        }
      std::vector<float> h = randomValues(nc, rng), cell = randomValues(nc, rng);
      // Copied before lstmSequence runs, because that call leaves the final states in h and cell.
      // Random starting states also show whether the kernel takes the incoming state into account.
      std::vector<double> rh(h.begin(), h.end()), rc(cell.begin(), cell.end());
      std::vector<float> out(nc * static_cast<std::size_t>(c.steps)), expected(out.size());
      kernels::lstmSequence(w, x.data(), c.nInput, c.steps, h.data(), cell.data(), out.data(), c.nCell);
      for (int t = 0; t < c.steps; ++t) {
        // All four sums are finished before the second loop overwrites rh, as each cell must see
        // the previous step's outputs and none from its own step.
        std::array<std::vector<double>, 4> gate;
        for (int g = 0; g < 4; ++g) {
          gate[g].assign(nc, 0.0);
          for (std::size_t j = 0; j < nc; ++j) {
            double a = bias[g][j];
            for (std::size_t k = 0; k < ni; ++k) a += wIn[g][j * ni + k] * double{x[static_cast<std::size_t>(t) * ni + k]};
            for (std::size_t k = 0; k < nc; ++k) a += wRec[g][j * nc + k] * rh[k];
            gate[g][j] = a;
          }
        }
        for (std::size_t j = 0; j < nc; ++j) {
          double cj = sigmoid(gate[1][j]) * rc[j] + sigmoid(gate[0][j]) * std::tanh(gate[2][j]);
          // Clipping comes before the value is stored and before the output is formed, so both the
          // next step and tanh see the bounded cell.
          if (c.clip > 0) cj = std::clamp(cj, -double{c.clip}, double{c.clip});
          rc[j] = cj;
          rh[j] = sigmoid(gate[3][j]) * std::tanh(cj);
          expected[static_cast<std::size_t>(t) * nc + j] = static_cast<float>(rh[j]);
        }
      }
      const std::string what = std::string(pathName(path)) + ", " + std::to_string(c.nInput) + " inputs, " +
                               std::to_string(c.nCell) + " cells";
      expectNear(out, expected, what);
      // Pooling leaves padding out only if its outputs are exactly 0.
      for (int t = 0; t < c.steps; ++t)
        if (isPad(t))
          for (std::size_t j = 0; j < nc; ++j) ASSERT_EQ(out[static_cast<std::size_t>(t) * nc + j], 0.0f) << what << ", step " << t;
      expectNear(h, std::vector<float>(rh.begin(), rh.end()), what + " (final output state)");
      expectNear(cell, std::vector<float>(rc.begin(), rc.end()), what + " (final cell state)");
    }
  }
}

// The reference starts from the bias, adds every filter tap that falls inside the image and clamps
// the finished sum.
TEST_F(KernelMath, ConvolutionEqualsTheDirectSum) {
  struct ConvCase {
    kernels::ConvShape s;
    kernels::Clamp clamp;
    int zeroFrom = 1 << 30;  // pixels from here on are zero, as a note's padding is
  };
  // Takes one number for both strides and one for both dilations. Padding is given for the left
  // and top only; the right edge follows from the output size: 23 pixels, filter width 4, left
  // padding 2 and 22 outputs put the last window on pixels 19 to 22.
  auto shape = [](int inH, int inW, int inC, int outC, int kH, int kW, int stride, int dilation, int pad, int outH,
                  int outW) {
    kernels::ConvShape s;
    s.inH = inH, s.inW = inW, s.inC = inC, s.outC = outC, s.kH = kH, s.kW = kW;
    s.strideH = s.strideW = stride;
    s.dilationH = s.dilationW = dilation;
    s.padLeft = pad;
    s.padTop = kH == 1 ? 0 : pad;  // a filter one row high pads only the sides
    s.outH = outH, s.outW = outW;
    return s;
  };
  const ConvCase cases[] = {
      {shape(1, 256, 64, 64, 1, 3, 1, 1, 1, 1, 256), kernels::Clamp::Relu},  // the sentiment model's
      {shape(1, 256, 64, 64, 1, 3, 1, 1, 1, 1, 256), kernels::Clamp::Relu, 37},  // a short note's
      {shape(1, 23, 5, 40, 1, 4, 1, 1, 2, 1, 22), kernels::Clamp::None, 17},     // odd widths and channels
      {shape(2, 11, 8, 24, 1, 2, 1, 1, 0, 2, 10), kernels::Clamp::Relu6},        // two rows of text
      {shape(5, 7, 3, 13, 3, 2, 1, 1, 0, 3, 6), kernels::Clamp::None},       // valid, odd channel counts
      {shape(6, 6, 9, 70, 3, 3, 2, 1, 1, 3, 3), kernels::Clamp::Relu6},      // stride 2, same
      {shape(9, 9, 4, 8, 3, 3, 1, 2, 2, 9, 9), kernels::Clamp::ReluN1To1},   // dilation 2, same
  };
  for (VectorPath path : testedPaths()) {
    kernels::setVectorPath(path);
    std::mt19937 rng(9);
    for (ConvCase c : cases) {
      const kernels::ConvShape& s = c.s;
      std::vector<float> in =
          randomValues(static_cast<std::size_t>(s.batch * s.inH * s.inW * s.inC), rng);
      // Every third pixel zero, as padded text slots are.
      for (std::size_t p = 0; p < in.size() / static_cast<std::size_t>(s.inC); ++p)
        if (p % 3 == 0 || p >= static_cast<std::size_t>(c.zeroFrom))
          std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(p * static_cast<std::size_t>(s.inC)), s.inC, 0.0f);
      // Ordered by output channel, filter row, filter column and input channel, which is how the
      // direct sum below indexes it.
      const std::vector<float> filter =
          randomValues(static_cast<std::size_t>(s.outC * s.kH * s.kW * s.inC), rng, 0.3f);
      const std::vector<float> bias = randomValues(static_cast<std::size_t>(s.outC), rng);
      const kernels::ConvWeights w = kernels::packConv(s, filter.data(), bias.data());
      std::vector<float> out(static_cast<std::size_t>(s.batch * s.outH * s.outW * s.outC)), expected(out.size());
      kernels::conv2d(s, w, c.clamp, in.data(), out.data());
      // A bound of 1e30 either way stands for no limit, as these sums come nowhere near it.
      const double lo = c.clamp == kernels::Clamp::None        ? -1e30
                        : c.clamp == kernels::Clamp::ReluN1To1 ? -1
                                                               : 0;
      const double hi = c.clamp == kernels::Clamp::Relu6 ? 6 : c.clamp == kernels::Clamp::ReluN1To1 ? 1 : 1e30;
      for (int oy = 0; oy < s.outH; ++oy)
        for (int ox = 0; ox < s.outW; ++ox)
          for (int oc = 0; oc < s.outC; ++oc) {
            double a = bias[static_cast<std::size_t>(oc)];
            for (int ky = 0; ky < s.kH; ++ky)
              for (int kx = 0; kx < s.kW; ++kx) {
                // Maps an output position and a filter tap to an input pixel. With dilation 2 and
                // padding 2, output row 0 reads rows -2, 0 and 2, and the first is skipped below,
                // which amounts to padding with zeros.
                const int iy = oy * s.strideH - s.padTop + ky * s.dilationH;
                const int ix = ox * s.strideW - s.padLeft + kx * s.dilationW;
                if (iy < 0 || iy >= s.inH || ix < 0 || ix >= s.inW) continue;
                for (int ic = 0; ic < s.inC; ++ic)
                  a += double{in[static_cast<std::size_t>((iy * s.inW + ix) * s.inC + ic)]} *
                       filter[static_cast<std::size_t>(((oc * s.kH + ky) * s.kW + kx) * s.inC + ic)];
              }
            expected[static_cast<std::size_t>((oy * s.outW + ox) * s.outC + oc)] =
                static_cast<float>(std::clamp(a, lo, hi));
          }
      expectNear(out, expected,
                 std::string(pathName(path)) + ", " + std::to_string(s.inC) + " to " + std::to_string(s.outC) +
                     " channels, filter " + std::to_string(s.kH) + "x" + std::to_string(s.kW));
    }
  }
}

}  // namespace
}  // namespace penwick
