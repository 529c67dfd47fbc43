// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/kernel_math.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

// Does the arithmetic of the LSTM, reduction and convolution kernels on plain float arrays, in
// portable, AVX2 and AVX-512 forms. One process-wide path setting, chosen on first use from
// PENWICK_KERNELS or the processor and changeable later, decides which form runs. packLstm and
// packConv must first lay out the weights so that each input value owns a row and the output
// columns lie side by side, padded to whole vectors. lstmSequence and conv2d then build on one
// product, accumulateRows and its four-pixel form, which adds input times row into accumulators.
// Reductions need no packing and work on the tensor directly.
#define PENWICK_AVX2 __attribute__((target("avx2,fma")))
// The attribute turns the instruction set on for single functions while the rest of the file keeps
// its normal target, so they may run only where pathAvailable has confirmed the processor.
#define PENWICK_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace penwick::kernels {

namespace {

VectorPath bestPath() {
  if (pathAvailable(VectorPath::Avx512)) return VectorPath::Avx512;
  return pathAvailable(VectorPath::Avx2) ? VectorPath::Avx2 : VectorPath::Portable;
}

VectorPath initialPath() {
  try {
    return pathFromEnvironment();
  } catch (const std::runtime_error&) {
    // Start-up reports the bad setting (loadModel); until then run what we can.
    return bestPath();
  }
}

// Created on first use, so the environment is read once and later changes to it have no effect;
// setVectorPath is the way to switch afterwards.
std::atomic<VectorPath>& pathSetting() {
  static std::atomic<VectorPath> path{initialPath()};
  return path;
}

// AVX-512 processors have AVX2 too: the paths without a wider form use it.
bool useAvx2() { return pathSetting().load(std::memory_order_relaxed) != VectorPath::Portable; }
bool useAvx512() { return pathSetting().load(std::memory_order_relaxed) == VectorPath::Avx512; }

// The stock kernels' activations, used by the portable path.
float sigmoidPortable(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Adds x[r] times row r of w to acc for every row. With x = {2, 3} and rows {1, 10} and {4, 20},
// acc grows by 14 and 80. Rows lie ldw floats apart, which may be more than cols. The vector forms
// below compute the same, apart from rounding.
void accumulateRowsPortable(float* acc, int cols, const float* x, int rows, const float* w, int ldw) {
  for (int r = 0; r < rows; ++r) {
    const float xr = x[r];
    const float* wr = w + static_cast<std::ptrdiff_t>(r) * ldw;
    for (int c = 0; c < cols; ++c) acc[c] += xr * wr[c];
  }
}

// ---- AVX2 / FMA ----

PENWICK_AVX2 inline __m256 exp8(__m256 x) {
  // Range reduction to [-ln2/2, ln2/2] and a degree-6 polynomial; the clamp
  // keeps 2^n a normal number.
  x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.3f)), _mm256_set1_ps(88.3f));
  // Rounds x / ln 2 to the nearest whole n. For x = 1 that is floor(1.4427 + 0.5) = 1; the
  // remainder 0.3069 has e^0.3069 = 1.3591, and doubling that gives 2.7183.
  __m256 n = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
  // Subtracts n * ln 2 in two parts, 0.693359375 - 0.000212194440 = 0.693147180560. The first part
  // has so few bits that n times it is exact, which keeps the small remainder accurate.
  x = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
  x = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), x);
  __m256 y = _mm256_set1_ps(1.9875691500e-4f);
  y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507e-3f));
  y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073e-3f));
  y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894e-2f));
  y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459e-1f));
  y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201e-1f));
  // Ends the Horner chain as 1 + x + x² * y, so the two leading terms carry no rounded
  // coefficient.
  y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), x);
  y = _mm256_add_ps(y, _mm256_set1_ps(1.0f));
  // Builds 2^n by writing n + 127 into the exponent bits: n = 3 gives 130, the pattern of 8.0. The
  // clamp above holds n between -126 and 127, so the field stays within 1 to 254.
  __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23);
  return _mm256_mul_ps(y, _mm256_castsi256_ps(e));
}

// 1 / d from the approximate reciprocal and one Newton step (about 23 bits), much
// cheaper than a division.
PENWICK_AVX2 inline __m256 reciprocal8(__m256 d) {
  const __m256 r = _mm256_rcp_ps(d);
  // With d = 4 and r = 0.249, 1 - d * r is 0.004 and the result 0.249996: the relative error is
  // squared.
  return _mm256_fmadd_ps(r, _mm256_fnmadd_ps(d, r, _mm256_set1_ps(1.0f)), r);
}

PENWICK_AVX2 inline __m256 sigmoid8(__m256 x) {
  return reciprocal8(_mm256_add_ps(_mm256_set1_ps(1.0f), exp8(_mm256_sub_ps(_mm256_setzero_ps(), x))));
}

// tanh near 0 from its odd series: the form below it leaves about 1e-7 at
// x = 0, and an LSTM whose gates are shut adds that up over every padded step.
constexpr float kTanhSeriesBelow = 0.0625f;
// Taylor coefficients of tanh: x - x³/3 + 2x⁵/15 - 17x⁷/315. At the 0.0625 limit the next term is
// about 3e-13, far below float precision there.
constexpr float kTanhC3 = -1.0f / 3, kTanhC5 = 2.0f / 15, kTanhC7 = -17.0f / 315;

PENWICK_AVX2 inline __m256 tanh8(__m256 x) {
  // 1 - 2 / (e^(2|x|) + 1), with the sign of x.
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 ax = _mm256_andnot_ps(sign, x);
  const __m256 e = exp8(_mm256_add_ps(ax, ax));
  const __m256 one = _mm256_set1_ps(1.0f);
  // At x = 1 this is 1 - 2 / (7.389 + 1) = 0.7616. The value is positive wherever the blend keeps
  // it, so OR-ing in the sign bit of x is enough to negate it.
  const __m256 t = _mm256_or_ps(_mm256_fnmadd_ps(_mm256_set1_ps(2.0f), reciprocal8(_mm256_add_ps(e, one)), one),
                                _mm256_and_ps(sign, x));
  const __m256 x2 = _mm256_mul_ps(x, x);
  __m256 p = _mm256_fmadd_ps(x2, _mm256_set1_ps(kTanhC7), _mm256_set1_ps(kTanhC5));
  p = _mm256_fmadd_ps(x2, p, _mm256_set1_ps(kTanhC3));
  // Written as x + x * (x² * p), so x = 0 gives exactly 0 and not a residue; the empty-state test
  // in lstmSequence compares with exact 0.
  p = _mm256_fmadd_ps(_mm256_mul_ps(x2, p), x, x);
  return _mm256_blendv_ps(t, p, _mm256_cmp_ps(ax, _mm256_set1_ps(kTanhSeriesBelow), _CMP_LT_OQ));
}

// Holds NV vectors of accumulators in registers across all rows, loading and storing acc once.
// With NV = 8 these still leave room for the broadcast value among the 16 that AVX2 has. acc and
// each row must hold 8 * NV floats.
template <int NV>
PENWICK_AVX2 inline void rowsBlock(float* acc, const float* x, int rows, const float* w, int ldw) {
  __m256 a[NV];
#pragma GCC unroll 8
  for (int j = 0; j < NV; ++j) a[j] = _mm256_loadu_ps(acc + 8 * j);
  for (int r = 0; r < rows; ++r) {
    const __m256 b = _mm256_broadcast_ss(x + r);
    const float* wr = w + static_cast<std::ptrdiff_t>(r) * ldw;
#pragma GCC unroll 8
    for (int j = 0; j < NV; ++j) a[j] = _mm256_fmadd_ps(b, _mm256_loadu_ps(wr + 8 * j), a[j]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < NV; ++j) _mm256_storeu_ps(acc + 8 * j, a[j]);
}

// Splits the columns into blocks of 64, one block of the 1 to 7 whole vectors left and a scalar
// tail. For 85 columns that is 64, then case 2 for 16, then 5 one by one.
PENWICK_AVX2 void accumulateRowsAvx2(float* acc, int cols, const float* x, int rows, const float* w, int ldw) {
  int c = 0;
  for (; c + 64 <= cols; c += 64) rowsBlock<8>(acc + c, x, rows, w + c, ldw);
  switch ((cols - c) / 8) {
    case 7: rowsBlock<7>(acc + c, x, rows, w + c, ldw); break;
    case 6: rowsBlock<6>(acc + c, x, rows, w + c, ldw); break;
    case 5: rowsBlock<5>(acc + c, x, rows, w + c, ldw); break;
    case 4: rowsBlock<4>(acc + c, x, rows, w + c, ldw); break;
    case 3: rowsBlock<3>(acc + c, x, rows, w + c, ldw); break;
    case 2: rowsBlock<2>(acc + c, x, rows, w + c, ldw); break;
    case 1: rowsBlock<1>(acc + c, x, rows, w + c, ldw); break;
    default: break;
  }
  c += (cols - c) / 8 * 8;
  if (c < cols) accumulateRowsPortable(acc + c, cols - c, x, rows, w + c, ldw);
}

// Four output pixels at once, so that each weight load feeds four FMAs and
// the accumulators form enough independent chains: pixel p reads its rows
// from x + p * xStride and accumulates into acc + p * ldAcc.
template <int NV>
PENWICK_AVX2 inline void pixelsBlock(float* acc, int ldAcc, const float* x, std::ptrdiff_t xStride, int rows,
                                     const float* w, int ldw) {
  // At most NV = 2 is used: 8 accumulators, 2 weight vectors and 1 broadcast make 11 of the 16
  // registers.
  __m256 a[4][NV];
#pragma GCC unroll 4
  for (int p = 0; p < 4; ++p)
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) a[p][j] = _mm256_loadu_ps(acc + p * ldAcc + 8 * j);
  for (int r = 0; r < rows; ++r) {
    const float* wr = w + static_cast<std::ptrdiff_t>(r) * ldw;
    __m256 wv[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) wv[j] = _mm256_loadu_ps(wr + 8 * j);
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
      const __m256 b = _mm256_broadcast_ss(x + p * xStride + r);
#pragma GCC unroll 4
      for (int j = 0; j < NV; ++j) a[p][j] = _mm256_fmadd_ps(b, wv[j], a[p][j]);
    }
  }
#pragma GCC unroll 4
  for (int p = 0; p < 4; ++p)
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) _mm256_storeu_ps(acc + p * ldAcc + 8 * j, a[p][j]);
}

// Returns how many leading columns it did (whole blocks of 8).
PENWICK_AVX2 int accumulateRows4Avx2(float* acc, int ldAcc, int cols, const float* x, std::ptrdiff_t xStride,
                                       int rows, const float* w, int ldw) {
  int c = 0;
  for (; c + 16 <= cols; c += 16) pixelsBlock<2>(acc + c, ldAcc, x, xStride, rows, w + c, ldw);
  if (c + 8 <= cols) {
    pixelsBlock<1>(acc + c, ldAcc, x, xStride, rows, w + c, ldw);
    c += 8;
  }
  return c;
}

// One step's gates to the new state, over whole vectors (the padding lanes stay 0).
PENWICK_AVX2 void lstmGatesAvx2(const float* a, int nc8, int from, float clip, float* h, float* c) {
  // a holds four runs of nc8 values: input gate, forget gate, candidate and output gate. from lets
  // the AVX-512 form hand over a last group of 8.
  for (int v = from; v < nc8; v += 8) {
    const __m256 i = sigmoid8(_mm256_loadu_ps(a + v));
    const __m256 f = sigmoid8(_mm256_loadu_ps(a + nc8 + v));
    const __m256 g = tanh8(_mm256_loadu_ps(a + 2 * nc8 + v));
    const __m256 o = sigmoid8(_mm256_loadu_ps(a + 3 * nc8 + v));
    __m256 cv = _mm256_fmadd_ps(i, g, _mm256_mul_ps(f, _mm256_loadu_ps(c + v)));
    // A clip of 0 or less means no clipping. The clipped value feeds both the stored cell and the
    // output.
    if (clip > 0) cv = _mm256_min_ps(_mm256_max_ps(cv, _mm256_set1_ps(-clip)), _mm256_set1_ps(clip));
    // In a padding lane the packed weights and biases are 0, so the candidate is tanh(0) = 0 and
    // both cell and output stay exactly 0; otherwise the padding would make the state look
    // non-empty.
    _mm256_storeu_ps(c + v, cv);
    _mm256_storeu_ps(h + v, _mm256_mul_ps(o, tanh8(cv)));
  }
}

// ---- AVX-512: the same as the AVX2 forms above, 16 lanes wide ----

PENWICK_AVX512 inline __m512 exp16(__m512 x) {
  x = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-87.3f)), _mm512_set1_ps(88.3f));
  __m512 n = _mm512_roundscale_ps(_mm512_fmadd_ps(x, _mm512_set1_ps(1.44269504088896341f), _mm512_set1_ps(0.5f)),
                                  _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  x = _mm512_fnmadd_ps(n, _mm512_set1_ps(0.693359375f), x);
  x = _mm512_fnmadd_ps(n, _mm512_set1_ps(-2.12194440e-4f), x);
  __m512 y = _mm512_set1_ps(1.9875691500e-4f);
  y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(1.3981999507e-3f));
  y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(8.3334519073e-3f));
  y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(4.1665795894e-2f));
  y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(1.6666665459e-1f));
  y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(5.0000001201e-1f));
  y = _mm512_fmadd_ps(y, _mm512_mul_ps(x, x), x);
  y = _mm512_add_ps(y, _mm512_set1_ps(1.0f));
  __m512i e = _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(n), _mm512_set1_epi32(127)), 23);
  return _mm512_mul_ps(y, _mm512_castsi512_ps(e));
}

PENWICK_AVX512 inline __m512 reciprocal16(__m512 d) {
  const __m512 r = _mm512_rcp14_ps(d);
  return _mm512_fmadd_ps(r, _mm512_fnmadd_ps(d, r, _mm512_set1_ps(1.0f)), r);
}

PENWICK_AVX512 inline __m512 sigmoid16(__m512 x) {
  return reciprocal16(_mm512_add_ps(_mm512_set1_ps(1.0f), exp16(_mm512_sub_ps(_mm512_setzero_ps(), x))));
}

PENWICK_AVX512 inline __m512 tanh16(__m512 x) {
  // AVX-512F alone has no bitwise operations on float vectors, so the sign is split off and put
  // back through integer casts.
  const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
  const __m512i bits = _mm512_castps_si512(x);
  const __m512 ax = _mm512_castsi512_ps(_mm512_andnot_si512(sign, bits));
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 far = _mm512_fnmadd_ps(_mm512_set1_ps(2.0f), reciprocal16(_mm512_add_ps(exp16(_mm512_add_ps(ax, ax)), one)), one);
  const __m512 t = _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(far), _mm512_and_si512(sign, bits)));
  const __m512 x2 = _mm512_mul_ps(x, x);
  __m512 p = _mm512_fmadd_ps(x2, _mm512_set1_ps(kTanhC7), _mm512_set1_ps(kTanhC5));
  p = _mm512_fmadd_ps(x2, p, _mm512_set1_ps(kTanhC3));
  p = _mm512_fmadd_ps(_mm512_mul_ps(x2, p), x, x);
  return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(ax, _mm512_set1_ps(kTanhSeriesBelow), _CMP_LT_OQ), t, p);
}

template <int NV>
PENWICK_AVX512 inline void rowsBlock16(float* acc, const float* x, int rows, const float* w, int ldw) {
  __m512 a[NV];
#pragma GCC unroll 8
  for (int j = 0; j < NV; ++j) a[j] = _mm512_loadu_ps(acc + 16 * j);
  for (int r = 0; r < rows; ++r) {
    const __m512 b = _mm512_set1_ps(x[r]);
    const float* wr = w + static_cast<std::ptrdiff_t>(r) * ldw;
#pragma GCC unroll 8
    for (int j = 0; j < NV; ++j) a[j] = _mm512_fmadd_ps(b, _mm512_loadu_ps(wr + 16 * j), a[j]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < NV; ++j) _mm512_storeu_ps(acc + 16 * j, a[j]);
}

// Passes what does not fill 16 lanes down to the AVX2 form. For 156 columns: 128 in the loop, 16
// in case 1, then 8 as one AVX2 vector and 4 one by one.
PENWICK_AVX512 void accumulateRowsAvx512(float* acc, int cols, const float* x, int rows, const float* w, int ldw) {
  int c = 0;
  for (; c + 128 <= cols; c += 128) rowsBlock16<8>(acc + c, x, rows, w + c, ldw);
  switch ((cols - c) / 16) {
    case 7: rowsBlock16<7>(acc + c, x, rows, w + c, ldw); break;
    case 6: rowsBlock16<6>(acc + c, x, rows, w + c, ldw); break;
    case 5: rowsBlock16<5>(acc + c, x, rows, w + c, ldw); break;
    case 4: rowsBlock16<4>(acc + c, x, rows, w + c, ldw); break;
    case 3: rowsBlock16<3>(acc + c, x, rows, w + c, ldw); break;
    case 2: rowsBlock16<2>(acc + c, x, rows, w + c, ldw); break;
    case 1: rowsBlock16<1>(acc + c, x, rows, w + c, ldw); break;
    default: break;
  }
  c += (cols - c) / 16 * 16;
  if (c < cols) accumulateRowsAvx2(acc + c, cols - c, x, rows, w + c, ldw);
}

template <int NV>
PENWICK_AVX512 inline void pixelsBlock16(float* acc, int ldAcc, const float* x, std::ptrdiff_t xStride, int rows,
                                         const float* w, int ldw) {
  __m512 a[4][NV];
#pragma GCC unroll 4
  for (int p = 0; p < 4; ++p)
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) a[p][j] = _mm512_loadu_ps(acc + p * ldAcc + 16 * j);
  for (int r = 0; r < rows; ++r) {
    const float* wr = w + static_cast<std::ptrdiff_t>(r) * ldw;
    __m512 wv[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) wv[j] = _mm512_loadu_ps(wr + 16 * j);
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
      const __m512 b = _mm512_set1_ps(x[p * xStride + r]);
#pragma GCC unroll 4
      for (int j = 0; j < NV; ++j) a[p][j] = _mm512_fmadd_ps(b, wv[j], a[p][j]);
    }
  }
#pragma GCC unroll 4
  for (int p = 0; p < 4; ++p)
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) _mm512_storeu_ps(acc + p * ldAcc + 16 * j, a[p][j]);
}

PENWICK_AVX512 int accumulateRows4Avx512(float* acc, int ldAcc, int cols, const float* x, std::ptrdiff_t xStride,
                                           int rows, const float* w, int ldw) {
  int c = 0;
  // Blocks of four vectors fit here because AVX-512 has 32 registers: 16 accumulators, 4 weight
  // vectors and 1 broadcast take 21.
  for (; c + 64 <= cols; c += 64) pixelsBlock16<4>(acc + c, ldAcc, x, xStride, rows, w + c, ldw);
  switch ((cols - c) / 16) {
    case 3: pixelsBlock16<3>(acc + c, ldAcc, x, xStride, rows, w + c, ldw); break;
    case 2: pixelsBlock16<2>(acc + c, ldAcc, x, xStride, rows, w + c, ldw); break;
    case 1: pixelsBlock16<1>(acc + c, ldAcc, x, xStride, rows, w + c, ldw); break;
    default: break;
  }
  c += (cols - c) / 16 * 16;
  return c + accumulateRows4Avx2(acc + c, ldAcc, cols - c, x, xStride, rows, w + c, ldw);
}

PENWICK_AVX512 void lstmGatesAvx512(const float* a, int nc8, float clip, float* h, float* c) {
  int v = 0;
  for (; v + 16 <= nc8; v += 16) {
    const __m512 i = sigmoid16(_mm512_loadu_ps(a + v));
    const __m512 f = sigmoid16(_mm512_loadu_ps(a + nc8 + v));
    const __m512 g = tanh16(_mm512_loadu_ps(a + 2 * nc8 + v));
    const __m512 o = sigmoid16(_mm512_loadu_ps(a + 3 * nc8 + v));
    __m512 cv = _mm512_fmadd_ps(i, g, _mm512_mul_ps(f, _mm512_loadu_ps(c + v)));
    if (clip > 0) cv = _mm512_min_ps(_mm512_max_ps(cv, _mm512_set1_ps(-clip)), _mm512_set1_ps(clip));
    _mm512_storeu_ps(c + v, cv);
    _mm512_storeu_ps(h + v, _mm512_mul_ps(o, tanh16(cv)));
  }
  // nc8 is a multiple of 8, so at most one group of 8 remains: 24 lanes take one round of 16 and
  // this call for the rest.
  if (v < nc8) lstmGatesAvx2(a, nc8, v, clip, h, c);
}

// Visits only the nCell real cells, but the four gates still lie nc8 apart as in the packed
// weights, not nCell.
void lstmGatesPortable(const float* a, int nCell, int nc8, float clip, float* h, float* c) {
  for (int j = 0; j < nCell; ++j) {
    const float i = sigmoidPortable(a[j]);
    const float f = sigmoidPortable(a[nc8 + j]);
    const float g = std::tanh(a[2 * nc8 + j]);
    const float o = sigmoidPortable(a[3 * nc8 + j]);
    float cj = f * c[j];
    cj += g * i;
    if (clip > 0) cj = std::clamp(cj, -clip, clip);
    c[j] = cj;
    h[j] = o * std::tanh(cj);
  }
}

// ---- reductions ----

float initialValue(Reduction op) { return op == Reduction::Max ? std::numeric_limits<float>::lowest() : 0.0f; }

// out[i] (op)= row[i] for i < n.
PENWICK_AVX2 void combineRowAvx2(Reduction op, float* out, const float* row, int n) {
  int i = 0;
  if (op == Reduction::Max) {
    // row goes first because _mm256_max_ps returns its second operand when either is NaN: a NaN in
    // row leaves out unchanged, just as the scalar comparison below does.
    for (; i + 8 <= n; i += 8)
      _mm256_storeu_ps(out + i, _mm256_max_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(out + i)));
    for (; i < n; ++i) out[i] = row[i] > out[i] ? row[i] : out[i];
  } else {
    for (; i + 8 <= n; i += 8)
      _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_loadu_ps(row + i)));
    for (; i < n; ++i) out[i] += row[i];
  }
}

void combineRowPortable(Reduction op, float* out, const float* row, int n) {
  if (op == Reduction::Max) {
    for (int i = 0; i < n; ++i) out[i] = row[i] > out[i] ? row[i] : out[i];
  } else {
    for (int i = 0; i < n; ++i) out[i] += row[i];
  }
}

// Reduces n contiguous values to one.
PENWICK_AVX2 float reduceRunAvx2(Reduction op, const float* v, std::ptrdiff_t n) {
  std::ptrdiff_t i = 0;
  float result = initialValue(op);
  // Two accumulators of 8 run side by side, seeded from the first 16 values. For n = 37 the loop
  // handles 16 to 31 and leaves i at 32, so the scalar tail takes 5. Summing in this grouping can
  // round differently from the portable order.
  if (n >= 16) {
    __m256 a = _mm256_loadu_ps(v), b = _mm256_loadu_ps(v + 8);
    for (i = 16; i + 16 <= n; i += 16) {
      if (op == Reduction::Max) {
        a = _mm256_max_ps(_mm256_loadu_ps(v + i), a);
        b = _mm256_max_ps(_mm256_loadu_ps(v + i + 8), b);
      } else {
        a = _mm256_add_ps(a, _mm256_loadu_ps(v + i));
        b = _mm256_add_ps(b, _mm256_loadu_ps(v + i + 8));
      }
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, op == Reduction::Max ? _mm256_max_ps(a, b) : _mm256_add_ps(a, b));
    result = lanes[0];
    for (int k = 1; k < 8; ++k) result = op == Reduction::Max ? std::max(result, lanes[k]) : result + lanes[k];
  }
  for (; i < n; ++i) result = op == Reduction::Max ? (v[i] > result ? v[i] : result) : result + v[i];
  return result;
}

float reduceRunPortable(Reduction op, const float* v, std::ptrdiff_t n) {
  float result = initialValue(op);
  for (std::ptrdiff_t i = 0; i < n; ++i) result = op == Reduction::Max ? (v[i] > result ? v[i] : result) : result + v[i];
  return result;
}

// Marks each reduced axis; -1 with rank 4 means axis 3, and naming an axis twice marks it once. An
// axis outside the rank throws std::invalid_argument, which reducePrepare turns into an error
// status.
std::vector<bool> reducedAxes(std::span<const int> dims, std::span<const int> axes) {
  const int rank = static_cast<int>(dims.size());
  std::vector<bool> reduced(dims.size(), false);
  for (int a : axes) {
    const int axis = a < 0 ? a + rank : a;
    if (axis < 0 || axis >= rank)
      throw std::invalid_argument("axis " + std::to_string(a) + " out of range for rank " + std::to_string(rank));
    reduced[static_cast<std::size_t>(axis)] = true;
  }
  return reduced;
}

// ---- convolution ----

void clampRun(Clamp clamp, const float* acc, int n, float* out) {
  float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
  if (clamp == Clamp::Relu) lo = 0;
  if (clamp == Clamp::ReluN1To1) lo = -1, hi = 1;
  if (clamp == Clamp::Relu6) lo = 0, hi = 6;
  for (int i = 0; i < n; ++i) out[i] = std::min(std::max(acc[i], lo), hi);
}

}  // namespace

bool pathAvailable(VectorPath path) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  switch (path) {
    case VectorPath::Portable: return true;
    case VectorPath::Avx2: return avx2;
    // AVX2 is asked for too, because the AVX-512 forms pass their leftovers to AVX2 functions.
    case VectorPath::Avx512: return avx2 && __builtin_cpu_supports("avx512f");
  }
  return false;
}

// parsePath compares against these names, so they are also the accepted values of PENWICK_KERNELS.
const char* pathName(VectorPath path) {
  switch (path) {
    case VectorPath::Portable: return "portable";
    case VectorPath::Avx2: return "avx2";
    case VectorPath::Avx512: return "avx512";
  }
  return "?";
}

std::optional<VectorPath> parsePath(std::string_view name) {
  for (VectorPath p : {VectorPath::Portable, VectorPath::Avx2, VectorPath::Avx512})
    if (name == pathName(p)) return p;
  return std::nullopt;
}

VectorPath pathFromEnvironment() {
  const char* value = std::getenv("PENWICK_KERNELS");
  if (!value || !*value) return bestPath();
  std::string have;
  for (VectorPath p : {VectorPath::Portable, VectorPath::Avx2, VectorPath::Avx512})
    if (pathAvailable(p)) have += std::string(have.empty() ? "" : ", ") + pathName(p);
  const std::optional<VectorPath> path = parsePath(value);
  if (!path)
    throw std::runtime_error(std::string("PENWICK_KERNELS=") + value + " names no kernel path (this processor has: " +
                             have + ")");
  if (!pathAvailable(*path))
    throw std::runtime_error(std::string("PENWICK_KERNELS=") + value + ": this processor cannot run that path (it has: " +
                             have + ")");
  return *path;
}

VectorPath vectorPath() { return pathSetting().load(std::memory_order_relaxed); }

void setVectorPath(VectorPath path) {
  // Checked before storing, since a path the processor lacks would stop the process at the first
  // unsupported instruction.
  if (!pathAvailable(path)) throw std::invalid_argument(std::string("this processor has no ") + pathName(path) + " path");
  pathSetting().store(path, std::memory_order_relaxed);
}

void accumulateRows(float* acc, int cols, const float* x, int rows, const float* w, int ldw) {
  if (useAvx512())
    accumulateRowsAvx512(acc, cols, x, rows, w, ldw);
  else if (useAvx2())
    accumulateRowsAvx2(acc, cols, x, rows, w, ldw);
  else
    accumulateRowsPortable(acc, cols, x, rows, w, ldw);
}

void accumulateRows4(float* acc, int ldAcc, int cols, const float* x, std::ptrdiff_t xStride, int rows,
                       const float* w, int ldw) {
  int done = 0;
  if (useAvx512())
    done = accumulateRows4Avx512(acc, ldAcc, cols, x, xStride, rows, w, ldw);
  else if (useAvx2())
    done = accumulateRows4Avx2(acc, ldAcc, cols, x, xStride, rows, w, ldw);
  // Finishes the columns the vector form left, pixel by pixel: of 20 columns the AVX2 form does 16
  // and leaves 4. On the portable path done is 0 and everything is computed here.
  if (done < cols)
    for (int p = 0; p < 4; ++p) accumulateRows(acc + p * ldAcc + done, cols - done, x + p * xStride, rows, w + done, ldw);
}

// Turns the weights of the four gates, stored cell by cell, into one matrix with a row per source
// value: first the inputs, then the previous outputs. One pass of accumulateRows then feeds all
// four gates together.
LstmWeights packLstm(int nInput, int nCell, const float* const inputWeights[4], const float* const recurrentWeights[4],
                     const float* const bias[4], float cellClip) {
  LstmWeights w;
  w.nInput = nInput;
  w.nCell = nCell;
  w.cellClip = cellClip;
  const int nc8 = roundUp8(nCell), ld = w.ld();
  // The zero fill matters: columns between nCell and nc8 are not written below and must add
  // nothing.
  w.packed.assign(static_cast<std::size_t>(nInput + nCell) * static_cast<std::size_t>(ld), 0.0f);
  w.bias.assign(static_cast<std::size_t>(ld), 0.0f);
  for (int g = 0; g < 4; ++g) {
    for (int j = 0; j < nCell; ++j) {
      // With 3 cells padded to 8, cell 1 of gate 2 lands in column 17.
      const std::size_t col = static_cast<std::size_t>(g * nc8 + j);
      for (int k = 0; k < nInput; ++k)
        w.packed[static_cast<std::size_t>(k) * ld + col] = inputWeights[g][static_cast<std::size_t>(j) * nInput + k];
      for (int k = 0; k < nCell; ++k)
        w.packed[static_cast<std::size_t>(nInput + k) * ld + col] =
            recurrentWeights[g][static_cast<std::size_t>(j) * nCell + k];
      w.bias[col] = bias[g][j];
    }
  }
  return w;
}

// Computes the input's part of every step first, then walks the steps in order for the recurrent
// part and the gates. h and c carry the state in and out, nCell values each.
void lstmSequence(const LstmWeights& w, const float* input, std::ptrdiff_t inputStride, int steps, float* h, float* c,
                  float* output, std::ptrdiff_t outputStride) {
  const int nc8 = roundUp8(w.nCell), ld = w.ld();
  const bool avx2 = useAvx2(), avx512 = useAvx512();
  const auto rows = avx512 ? accumulateRowsAvx512 : avx2 ? accumulateRowsAvx2 : accumulateRowsPortable;
  const auto at = [&](int t) { return input + t * inputStride; };
  const std::size_t rowBytes = static_cast<std::size_t>(w.nInput) * sizeof(float);
  // The input's share of every step first, four steps at a time so that each
  // weight loaded feeds four products. A step whose input repeats the step
  // before's bit for bit (padding) takes that step's share as it is.
  std::vector<float> gates(static_cast<std::size_t>(steps) * static_cast<std::size_t>(ld));
  const auto gatesAt = [&](int t) { return gates.data() + static_cast<std::ptrdiff_t>(t) * ld; };
  std::vector<int> fresh;
  fresh.reserve(static_cast<std::size_t>(steps));
  // Comparing bytes means 0.0 and -0.0 count as different, which only costs a product that could
  // have been copied.
  for (int t = 0; t < steps; ++t)
    if (t == 0 || std::memcmp(at(t), at(t - 1), rowBytes) != 0) fresh.push_back(t);
  for (int t : fresh) std::copy(w.bias.begin(), w.bias.end(), gatesAt(t));
  for (std::size_t i = 0; i < fresh.size();) {
    const int t = fresh[i];
    // fresh ascends without repeats, so an entry of t + 3 three places on means four steps in a
    // row. For {0, 1, 2, 3, 7} the first four go together and 7 alone.
    if (i + 3 < fresh.size() && fresh[i + 3] == t + 3) {
      accumulateRows4(gatesAt(t), ld, ld, at(t), inputStride, w.nInput, w.packed.data(), ld);
      i += 4;
    } else {
      rows(gatesAt(t), ld, at(t), w.nInput, w.packed.data(), ld);
      ++i;
    }
  }
  // Ascending order lets a run of repeats copy from copy to copy. It must finish before the main
  // loop, which adds each step's own recurrent share to gates in place.
  for (int t = 1; t < steps; ++t)
    if (!std::binary_search(fresh.begin(), fresh.end(), t)) std::copy_n(gatesAt(t - 1), ld, gatesAt(t));

  // Padded copies, because the vector gate functions read and write whole groups of 8, beyond
  // nCell if need be.
  std::vector<float> hp(static_cast<std::size_t>(nc8), 0.0f), cp(static_cast<std::size_t>(nc8), 0.0f);
  std::copy_n(h, w.nCell, hp.begin());
  std::copy_n(c, w.nCell, cp.begin());
  const auto isZero = [](float v) { return v == 0.0f; };
  // An empty state adds nothing through the recurrent weights (finite in any
  // file that passes its manifest), so steps after the gates shut it skip
  // that product.
  bool emptyState = std::all_of(hp.begin(), hp.end(), isZero);
  const float* recurrent = w.packed.data() + static_cast<std::ptrdiff_t>(w.nInput) * ld;
  for (int t = 0; t < steps; ++t) {
    float* g = gatesAt(t);
    if (!emptyState) rows(g, ld, hp.data(), w.nCell, recurrent, ld);
    if (avx512)
      lstmGatesAvx512(g, nc8, w.cellClip, hp.data(), cp.data());
    else if (avx2)
      lstmGatesAvx2(g, nc8, 0, w.cellClip, hp.data(), cp.data());
    else
      lstmGatesPortable(g, w.nCell, nc8, w.cellClip, hp.data(), cp.data());
    std::copy_n(hp.begin(), w.nCell, output + t * outputStride);
    // Tested anew after each step, since a later input can make the output non-zero again.
    emptyState = std::all_of(hp.begin(), hp.end(), isZero);
  }
  std::copy_n(hp.begin(), w.nCell, h);
  std::copy_n(cp.begin(), w.nCell, c);
}

// For {2, 5, 3} reduced over axis 1 this gives {2, 3}, or {2, 1, 3} with keepDims. Reducing every
// axis without keepDims leaves an empty shape, a scalar.
std::vector<int> reducedShape(std::span<const int> dims, std::span<const int> axes, bool keepDims) {
  const std::vector<bool> reduced = reducedAxes(dims, axes);
  std::vector<int> shape;
  for (std::size_t d = 0; d < dims.size(); ++d) {
    if (!reduced[d])
      shape.push_back(dims[d]);
    else if (keepDims)
      shape.push_back(1);
  }
  return shape;
}

void reduce(Reduction op, const float* in, std::span<const int> dims, std::span<const int> axes, float* out) {
  const std::vector<bool> reduced = reducedAxes(dims, axes);
  // Adjacent axes of the same kind merge; axes of size 1 belong to either.
  struct Group {
    std::ptrdiff_t size;
    bool reduced;
  };
  // {2, 5, 1, 3} reduced over axis 1 becomes three groups: 2 kept, 5 reduced, 3 kept.
  std::vector<Group> groups;
  std::ptrdiff_t total = 1, count = 1, outSize = 1;
  for (std::size_t d = 0; d < dims.size(); ++d) {
    total *= dims[d];
    (reduced[d] ? count : outSize) *= dims[d];
    if (dims[d] == 1) continue;
    if (!groups.empty() && groups.back().reduced == reduced[d])
      groups.back().size *= dims[d];
    else
      groups.push_back({dims[d], reduced[d]});
  }
  const bool avx2 = useAvx2();

  int reducedGroups = 0;
  for (const Group& g : groups) reducedGroups += g.reduced;
  // One reduced stretch at most fits the three-level form below; {2, 3, 4} over axes 0 and 2 has
  // two and takes the general walk.
  if (reducedGroups <= 1 && count > 0) {
    // outer x reduced x inner
    std::ptrdiff_t outer = 1, inner = 1, r = 1;
    // Groups ahead of the reduced one multiply outer, those after it inner. If only axes of size 1
    // are reduced, none is seen, r stays 1 and each value passes through alone.
    bool seen = false;
    for (const Group& g : groups) {
      if (g.reduced) {
        r = g.size;
        seen = true;
      } else {
        (seen ? inner : outer) *= g.size;
      }
    }
    for (std::ptrdiff_t o = 0; o < outer; ++o) {
      const float* block = in + o * r * inner;
      float* dst = out + o * inner;
      if (inner == 1) {
        dst[0] = avx2 ? reduceRunAvx2(op, block, r) : reduceRunPortable(op, block, r);
        continue;
      }
      std::fill_n(dst, inner, initialValue(op));
      for (std::ptrdiff_t k = 0; k < r; ++k) {
        if (avx2)
          combineRowAvx2(op, dst, block + k * inner, static_cast<int>(inner));
        else
          combineRowPortable(op, dst, block + k * inner, static_cast<int>(inner));
      }
    }
  } else {
    // Any other pattern: walk every input element, keeping its output index.
    std::fill_n(out, outSize, initialValue(op));
    const std::size_t rank = dims.size();
    // Reduced axes keep stride 0, so moving along them stays on the same output. {2, 3, 4} over
    // axes 0 and 2 gives strides {0, 1, 0}.
    std::vector<std::ptrdiff_t> outStride(rank, 0);
    std::ptrdiff_t stride = 1;
    for (std::size_t d = rank; d-- > 0;) {
      if (reduced[d]) continue;
      outStride[d] = stride;
      stride *= dims[d];
    }
    std::vector<int> index(rank, 0);
    std::ptrdiff_t at = 0;
    for (std::ptrdiff_t i = 0; i < total; ++i) {
      out[at] = op == Reduction::Max ? (in[i] > out[at] ? in[i] : out[at]) : out[at] + in[i];
      // Counts like an odometer from the last axis: an axis that reaches its end goes back to 0,
      // its steps are taken off at, and the next axis to the left moves on.
      for (std::size_t d = rank; d-- > 0;) {
        at += outStride[d];
        if (++index[d] < dims[d]) break;
        at -= outStride[d] * dims[d];
        index[d] = 0;
      }
    }
  }
  if (op == Reduction::Mean)
    for (std::ptrdiff_t i = 0; i < outSize; ++i) out[i] = out[i] / static_cast<float>(count);
}

// Reorders a filter stored by output channel into one row per tap and input channel with the
// output channels side by side, as accumulateRows needs. With kW = 3 and inC = 4, tap 2 and
// channel 1 of the first filter row land in row 9.
ConvWeights packConv(const ConvShape& s, const float* filter, const float* bias) {
  ConvWeights w;
  w.ld = roundUp8(s.outC);
  w.packed.assign(static_cast<std::size_t>(s.kH * s.kW * s.inC) * static_cast<std::size_t>(w.ld), 0.0f);
  w.bias.assign(static_cast<std::size_t>(w.ld), 0.0f);
  for (int oc = 0; oc < s.outC; ++oc) {
    for (int ky = 0; ky < s.kH; ++ky)
      for (int kx = 0; kx < s.kW; ++kx)
        for (int ic = 0; ic < s.inC; ++ic) {
          const std::size_t row = static_cast<std::size_t>((ky * s.kW + kx) * s.inC + ic);
          w.packed[row * static_cast<std::size_t>(w.ld) + static_cast<std::size_t>(oc)] =
              filter[static_cast<std::size_t>(((oc * s.kH + ky) * s.kW + kx) * s.inC + ic)];
        }
    if (bias) w.bias[static_cast<std::size_t>(oc)] = bias[oc];
  }
  return w;
}

// Starts each output pixel from the biases, adds its taps and clamps the result. Only outC values
// per pixel are written, though the accumulators are w.ld wide.
void conv2d(const ConvShape& s, const ConvWeights& w, Clamp clamp, const float* in, float* out) {
  // A pixel whose channels are all zero adds nothing; padded text slots are such pixels.
  const std::size_t pixels = static_cast<std::size_t>(s.batch) * s.inH * s.inW;
  const std::size_t inC = static_cast<std::size_t>(s.inC);
  std::vector<char> zero(pixels);
  for (std::size_t p = 0; p < pixels; ++p) {
    const float* px = in + p * inC;
    zero[p] = std::all_of(px, px + s.inC, [](float v) { return v == 0.0f; });
  }
  std::vector<float> acc(4 * static_cast<std::size_t>(w.ld));
  auto outAt = [&](int b, int oy, int ox) {
    return out + ((static_cast<std::size_t>(b) * s.outH + oy) * s.outW + ox) * static_cast<std::size_t>(s.outC);
  };
  auto onePixel = [&](int b, int oy, int ox) {
    std::copy(w.bias.begin(), w.bias.end(), acc.begin());
    for (int ky = 0; ky < s.kH; ++ky) {
      const int iy = oy * s.strideH - s.padTop + ky * s.dilationH;
      if (iy < 0 || iy >= s.inH) continue;
      for (int kx = 0; kx < s.kW; ++kx) {
        // With padLeft = 1, output 0 puts its tap 0 at -1; skipping such taps equals padding with
        // zeros.
        const int ix = ox * s.strideW - s.padLeft + kx * s.dilationW;
        if (ix < 0 || ix >= s.inW) continue;
        const std::size_t p = (static_cast<std::size_t>(b) * s.inH + iy) * s.inW + ix;
        if (zero[p]) continue;
        accumulateRows(acc.data(), s.outC, in + p * inC, s.inC,
                       w.packed.data() + static_cast<std::size_t>((ky * s.kW + kx) * s.inC) * w.ld, w.ld);
      }
    }
    clampRun(clamp, acc.data(), s.outC, outAt(b, oy, ox));
  };
  // One filter row, stride and dilation 1 (a convolution over text): the
  // inputs of neighbouring output pixels are overlapping runs of the row, so
  // four pixels are done at once where all their taps lie inside it.
  const bool rowRuns = s.kH == 1 && s.strideW == 1 && s.dilationW == 1;
  // For inW = 10, kW = 3, padLeft = 1 and outW = 10 these are 1 and 9: pixels 1 to 8 have all taps
  // inside the row, while 0 and 9 go through onePixel.
  const int first = std::max(0, s.padLeft), last = std::min(s.outW, s.inW - s.kW + s.padLeft + 1);
  for (int b = 0; b < s.batch; ++b)
    for (int oy = 0; oy < s.outH; ++oy) {
      const int iy = oy * s.strideH - s.padTop;
      int ox = 0;
      if (rowRuns && iy >= 0 && iy < s.inH) {
        for (; ox < first; ++ox) onePixel(b, oy, ox);
        const std::size_t row = (static_cast<std::size_t>(b) * s.inH + iy) * s.inW;
        for (; ox + 4 <= last; ox += 4) {
          const std::size_t from = row + static_cast<std::size_t>(ox - s.padLeft);
          // Four neighbours together touch kW + 3 input pixels, 6 for a filter of 3. If all are
          // zero the products are skipped and the clamped biases are the output.
          const std::size_t to = from + 3 + static_cast<std::size_t>(s.kW);
          for (int p = 0; p < 4; ++p) std::copy(w.bias.begin(), w.bias.end(), acc.begin() + p * w.ld);
          // The kW taps are adjacent in memory, so their kW * inC input values can be fed as one
          // run of rows.
          if (!std::all_of(zero.begin() + static_cast<std::ptrdiff_t>(from), zero.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char z) { return z; }))
            accumulateRows4(acc.data(), w.ld, s.outC, in + from * inC, s.inC, s.kW * s.inC, w.packed.data(), w.ld);
          for (int p = 0; p < 4; ++p) clampRun(clamp, acc.data() + p * w.ld, s.outC, outAt(b, oy, ox + p));
        }
      }
      // Takes the last columns that do not fill a group of four, and the whole row whenever the
      // fast form does not apply.
      for (; ox < s.outW; ++ox) onePixel(b, oy, ox);
    }
}

}  // namespace penwick::kernels
