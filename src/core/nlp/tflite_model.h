// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin owner of one TensorFlow Lite model and its interpreter (C API 2.2).
// Created on the main thread at start-up and run only by the inference worker;
// each further inference thread runs a twin of its own over the same bytes.
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nlp/vocabulary.h"

struct TfLiteModel;
struct TfLiteInterpreter;
struct TfLiteInterpreterOptions;

namespace penwick {

// Which kernels run the hot operators: ours (see nlp/fast_kernels.h) or the runtime's own.
enum class Kernels { Ours, Stock };

class TfliteModel {
 public:
  // Builds the model from the file's bytes and allocates its tensors. `name` is
  // how errors refer to the model. One thread. Throws std::runtime_error.
  TfliteModel(std::string name, std::string bytes, Kernels choice = Kernels::Ours);
  ~TfliteModel();
  TfliteModel(const TfliteModel&) = delete;
  TfliteModel& operator=(const TfliteModel&) = delete;

  // Reads `file`; errors name it as `shownAs` (or `file` when empty).
  static std::unique_ptr<TfliteModel> fromFile(const std::filesystem::path& file,
                                               const std::filesystem::path& shownAs = {},
                                               Kernels choice = Kernels::Ours);
  // The instance behind an address made by loadModel. Throws on 0.
  static TfliteModel& fromAddress(std::int64_t address);
  // Another interpreter over this model's bytes, with the same kernels: an
  // interpreter runs on one thread at a time, the bytes are only read. Safe to
  // call while this instance runs on another thread. Throws std::runtime_error.
  std::unique_ptr<TfliteModel> twin() const;

  const std::string& name() const { return _name; }
  // Operators of this model that run on our kernels, e.g. "MEAN".
  const std::vector<std::string>& ownKernels() const { return _ownKernels; }
  // Operators our kernels declined, left to the stock ones: "<operator>: <reason>".
  const std::vector<std::string>& stockFallbacks() const { return _stockFallbacks; }
  // The model file's bytes.
  const std::string& bytes() const { return *_bytes; }

  // Allocates the tensors again (the worker does this when it takes a request).
  void allocate();

  // One run: resize input 0 to inputShape, allocate, copy the input in, invoke,
  // copy output 0 out. Output 0 must be float32 with exactly outputShape.
  // Every failure throws std::runtime_error naming the model and the step.
  void run(std::span<const std::int32_t> input, std::span<const int> inputShape, std::span<float> output,
           std::span<const int> outputShape);
  void run(std::span<const float> input, std::span<const int> inputShape, std::span<float> output,
           std::span<const int> outputShape);

 private:
  struct Shared;
  explicit TfliteModel(std::shared_ptr<const Shared> shared);
  void runRaw(int type, const void* data, std::size_t bytes, std::span<const int> inputShape, std::span<float> output,
              std::span<const int> outputShape);
  [[noreturn]] void fail(const std::string& step);
  void createInterpreter(Kernels choice);
  void destroyInterpreter();
  static void report(void* self, const char* format, va_list args);

  std::shared_ptr<const Shared> _shared;  // name, bytes and model, shared with twins
  std::string _name;
  const std::string* _bytes;
  Kernels _choice;
  std::string _lastError;
  const TfLiteModel* _model;
  TfLiteInterpreterOptions* _options = nullptr;
  TfLiteInterpreter* _interpreter = nullptr;
  std::vector<std::string> _ownKernels, _stockFallbacks;
};

// Model key ("emotion", "sentiment") to the address of that model's loaded
// TensorFlow Lite instance, in that order.
using ModelAddresses = std::vector<std::pair<std::string, std::int64_t>>;

// Loads a model that lives until the process ends and returns its address.
// Errors read "cannot load model <shownAs>: <reason>".
std::int64_t loadModel(const std::filesystem::path& file, const std::filesystem::path& shownAs = {});

// The shipped models and vocabularies live in <root>/<folder>; errors name
// <folder>/<file>, e.g. "assets/models/sentiment_classification.tflite".
inline const std::filesystem::path kModelFolder = "assets/models";

// One model or vocabulary by key ("emotion", "sentiment"): <key>_classification.tflite
// and <key>_classification.vocab.txt in <root>/<folder>.
std::int64_t loadModelFor(const std::string& key, const std::filesystem::path& root,
                          const std::filesystem::path& folder = kModelFolder);
VocabPtr loadVocabFor(const std::string& key, const std::filesystem::path& root,
                      const std::filesystem::path& folder = kModelFolder);

// Emotion, then sentiment.
ModelAddresses loadModels(const std::filesystem::path& root, const std::filesystem::path& folder = kModelFolder);
// Emotion, then sentiment. Errors read "cannot load vocabulary <folder>/<file>: <reason>".
VocabDicts loadVocabDicts(const std::filesystem::path& root, const std::filesystem::path& folder = kModelFolder);

}  // namespace penwick
