// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic behind our own model kernels, on plain arrays: an LSTM layer,
// reductions and a 2-D convolution. Each has an AVX2/FMA path (the matrix
// products and the LSTM gates also an AVX-512 one), taken when the processor has
// it, and a portable one that computes what the stock kernels do.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace penwick::kernels {

enum class VectorPath { Portable, Avx2, Avx512 };

bool pathAvailable(VectorPath path);
// "portable", "avx2", "avx512": the values PENWICK_KERNELS takes.
const char* pathName(VectorPath path);
std::optional<VectorPath> parsePath(std::string_view name);
// The path PENWICK_KERNELS names, or the widest the processor has when it is
// unset or empty. Throws std::runtime_error, saying why, when it names no path
// or one this processor lacks: a forced path is never quietly replaced.
VectorPath pathFromEnvironment();
// The path in use: pathFromEnvironment() where that is valid, unless a test chose another.
VectorPath vectorPath();
// Throws std::invalid_argument for a path the processor lacks.
void setVectorPath(VectorPath path);

// Rounds up to a whole number of 8-float vectors.
constexpr int roundUp8(int n) { return (n + 7) / 8 * 8; }

// acc[c] += sum over r of x[r] * w[r * ldw + c], for c < cols.
void accumulateRows(float* acc, int cols, const float* x, int rows, const float* w, int ldw);
// The same for four vectors at once: vector p is x + p * xStride and adds into
// acc + p * ldAcc.
void accumulateRows4(float* acc, int ldAcc, int cols, const float* x, std::ptrdiff_t xStride, int rows,
                       const float* w, int ldw);

// One LSTM layer without peepholes, projection or layer normalisation, tanh
// activation, gates in the order input, forget, cell, output.
struct LstmWeights {
  int nInput = 0, nCell = 0;
  float cellClip = 0;  // 0: no clipping
  // Each gate's columns padded to roundUp8(nCell); rows: nInput input weights, then nCell recurrent.
  std::vector<float> packed;
  std::vector<float> bias;
  int ld() const { return 4 * roundUp8(nCell); }
};

// Packs row-major [nCell x nInput] input and [nCell x nCell] recurrent weights per gate.
LstmWeights packLstm(int nInput, int nCell, const float* const inputWeights[4], const float* const recurrentWeights[4],
                     const float* const bias[4], float cellClip);

// Runs `steps` steps from state h, c (nCell each, updated in place). Step t reads
// input + t * inputStride and writes nCell outputs at output + t * outputStride.
void lstmSequence(const LstmWeights& w, const float* input, std::ptrdiff_t inputStride, int steps, float* h, float* c,
                  float* output, std::ptrdiff_t outputStride);

enum class Reduction { Sum, Mean, Max };

// The shape a reduction over `axes` (negative counts from the end, repeats
// allowed) leaves; an empty result is a scalar. Throws on an axis out of range.
std::vector<int> reducedShape(std::span<const int> dims, std::span<const int> axes, bool keepDims);
void reduce(Reduction op, const float* in, std::span<const int> dims, std::span<const int> axes, float* out);

enum class Clamp { None, Relu, ReluN1To1, Relu6 };

struct ConvShape {
  int batch = 1, inH = 1, inW = 1, inC = 1;
  int outH = 1, outW = 1, outC = 1;
  int kH = 1, kW = 1;
  int strideH = 1, strideW = 1, dilationH = 1, dilationW = 1;
  int padTop = 0, padLeft = 0;
};

struct ConvWeights {
  // Rows (ky, kx, ic), roundUp8(outC) columns.
  std::vector<float> packed;
  std::vector<float> bias;
  int ld = 0;
};

// Packs a [outC x kH x kW x inC] filter; bias may be null.
ConvWeights packConv(const ConvShape& s, const float* filter, const float* bias);
// NHWC input and output.
void conv2d(const ConvShape& s, const ConvWeights& w, Clamp clamp, const float* in, float* out);

}  // namespace penwick::kernels
