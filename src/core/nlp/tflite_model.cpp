// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/tflite_model.h"

#include <tensorflow/lite/c/c_api.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/diagnostics.h"
#include "base/file_reading.h"
#include "nlp/fast_kernels.h"
#include "nlp/kernel_math.h"

namespace fs = std::filesystem;

// Exported by the 2.2 library; its shipped headers do not declare it.
extern "C" TfLiteStatus TfLiteInterpreterResetVariableTensors(TfLiteInterpreter* interpreter);

namespace penwick {

namespace {

// Loads TensorFlow Lite models and runs them from input tensor 0 to output tensor 0. Loading reads
// the file into a shared block that holds the bytes and the parsed model, and each instance, twins
// included, builds its own interpreter over that block. Messages from the runtime collect in
// _lastError and are added to the exception text. Loaded models travel as integer addresses, which
// fromAddress turns back into references, and vocabularies are loaded under the same keys.
const char* typeName(TfLiteType t) {
  switch (t) {
    case kTfLiteFloat32: return "float32";
    case kTfLiteInt32: return "int32";
    case kTfLiteInt64: return "int64";
    case kTfLiteUInt8: return "uint8";
    case kTfLiteInt8: return "int8";
    default: return "another type";
  }
}

// The reason alone: the caller names the file as the user knows it.
std::string readModelFile(const fs::path& file) {
  std::string data;
  try {
    data = readFile(file);
  } catch (const FileReadError& e) {
    throw std::runtime_error(e.reason());
  }
  if (data.empty()) throw std::runtime_error("file is empty");
  return data;
}

std::string shown(const fs::path& file, const fs::path& shownAs) {
  return (shownAs.empty() ? file : shownAs).string();
}

}  // namespace

// Called by the runtime with the pointer given to SetErrorReporter. One failure can report several
// times, so messages are joined with "; "; each is cut at 1023 characters by the buffer.
void TfliteModel::report(void* self, const char* format, va_list args) {
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, format, args);
  auto& err = static_cast<TfliteModel*>(self)->_lastError;
  if (!err.empty()) err += "; ";
  err += buf;
}

// Clears the collected messages before throwing, so that a later failure does not repeat them.
void TfliteModel::fail(const std::string& step) {
  std::string msg = "model " + _name + ": " + step;
  if (!_lastError.empty()) msg += ": " + _lastError;
  _lastError.clear();
  throw std::runtime_error(msg);
}

// What a model and its twins share. The model keeps pointers into the bytes, so
// both live as long as the last interpreter over them.
struct TfliteModel::Shared {
  Shared(std::string name, std::string bytes, Kernels choice)
      : name(std::move(name)), bytes(std::move(bytes)), choice(choice) {
    // Must use this->bytes: the parameter of the same name has already been moved from, and the
    // model needs the storage that stays with this object.
    model = TfLiteModelCreate(this->bytes.data(), this->bytes.size());
    if (!model) throw std::runtime_error("not a TensorFlow Lite model");
  }
  ~Shared() { TfLiteModelDelete(model); }
  // A copy would delete the same model twice and leave it pointing into the other object's bytes.
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  std::string name;
  std::string bytes;
  Kernels choice;
  TfLiteModel* model = nullptr;
};

TfliteModel::TfliteModel(std::string name, std::string bytes, Kernels choice)
    : TfliteModel(std::make_shared<const Shared>(std::move(name), std::move(bytes), choice)) {}

TfliteModel::TfliteModel(std::shared_ptr<const Shared> shared)
    : _shared(std::move(shared)),
      _name(_shared->name),
      _bytes(&_shared->bytes),
      _choice(_shared->choice),
      _model(_shared->model) {
  createInterpreter(_choice);
}

// The twin shares the bytes and the parsed model but gets its own interpreter, and so its own
// tensors and state. It starts again from the original kernel choice and works out its fallbacks
// itself.
std::unique_ptr<TfliteModel> TfliteModel::twin() const {
  return std::unique_ptr<TfliteModel>(new TfliteModel(_shared));
}

// Builds the interpreter, and builds it again with fewer of our kernels for as long as some of
// them decline the model. This runs inside the constructor, where a throw means the destructor is
// not called, so each failure path here frees the interpreter and options by hand.
void TfliteModel::createInterpreter(Kernels choice) {
  std::vector<kernels::Op> ops;
  // With any other choice the list stays empty, and the stock kernels serve every operator.
  if (choice == Kernels::Ours) ops.assign(kernels::allOps().begin(), kernels::allOps().end());
  for (;;) {
    _lastError.clear();
    // One thread (the worker's) and our kernels; only the error reporter besides,
    // so failures carry the runtime's reason.
    _options = TfLiteInterpreterOptionsCreate();
    // The runtime keeps this raw pointer, so the object must stay at the same address while its
    // interpreter exists.
    TfLiteInterpreterOptionsSetErrorReporter(_options, &TfliteModel::report, this);
    TfLiteInterpreterOptionsSetNumThreads(_options, 1);
    kernels::registerKernels(_options, ops);
    _interpreter = TfLiteInterpreterCreate(_model, _options);
    if (!_interpreter) {
      std::string why = _lastError.empty() ? "cannot create an interpreter" : _lastError;
      destroyInterpreter();
      throw std::runtime_error(why);
    }
    if (TfLiteInterpreterGetInputTensorCount(_interpreter) < 1 ||
        TfLiteInterpreterGetOutputTensorCount(_interpreter) < 1) {
      destroyInterpreter();
      throw std::runtime_error("the model needs an input and an output tensor");
    }
    kernels::PrepareLog log;
    TfLiteStatus status;
    {
      // The scope covers the allocation alone, as that is when kernels are prepared and can accept
      // or decline. The log is declared outside it so that it can be read afterwards.
      kernels::PrepareLogScope scope(log);
      status = TfLiteInterpreterAllocateTensors(_interpreter);
    }
    if (status == kTfLiteOk) {
      // Recorded only on success, so kernels from an abandoned round are not listed.
      for (kernels::Op op : log.used) _ownKernels.emplace_back(kernels::opName(op));
      _lastError.clear();
      return;
    }
    std::string why = "cannot allocate tensors" + (_lastError.empty() ? std::string() : ": " + _lastError);
    destroyInterpreter();
    // With no kernel of ours declining, another round would fail in the same way, so the error is
    // final.
    if (log.declined.empty()) throw std::runtime_error(why);
    // A form our kernel does not cover: build again with the stock kernel for that operator.
    for (const auto& [op, reason] : log.declined) {
      // If one operator of three declines, the next round registers the other two. Reasons add up
      // over the rounds in _stockFallbacks.
      std::erase(ops, op);
      _stockFallbacks.push_back(std::string(kernels::opName(op)) + ": " + reason);
    }
  }
}

void TfliteModel::destroyInterpreter() {
  // The interpreter goes before the options it was created with. Nulling both pointers lets a
  // later call, such as the next round's or the destructor's, delete nothing twice.
  TfLiteInterpreterDelete(_interpreter);
  TfLiteInterpreterOptionsDelete(_options);
  _interpreter = nullptr;
  _options = nullptr;
}

TfliteModel::~TfliteModel() { destroyInterpreter(); }

std::unique_ptr<TfliteModel> TfliteModel::fromFile(const fs::path& file, const fs::path& shownAs, Kernels choice) {
  return std::make_unique<TfliteModel>(shown(file, shownAs), readModelFile(file), choice);
}

// Reverses the cast made in loadModel. Only zero is caught; any other value must be an address
// that loadModel returned.
TfliteModel& TfliteModel::fromAddress(std::int64_t address) {
  if (address == 0) throw std::runtime_error("no model at address 0");
  return *reinterpret_cast<TfliteModel*>(static_cast<std::intptr_t>(address));
}

void TfliteModel::allocate() {
  _lastError.clear();
  if (TfLiteInterpreterAllocateTensors(_interpreter) != kTfLiteOk) fail("allocate tensors failed");
}

void TfliteModel::run(std::span<const std::int32_t> input, std::span<const int> inputShape, std::span<float> output,
                      std::span<const int> outputShape) {
  runRaw(kTfLiteInt32, input.data(), input.size_bytes(), inputShape, output, outputShape);
}

void TfliteModel::run(std::span<const float> input, std::span<const int> inputShape, std::span<float> output,
                      std::span<const int> outputShape) {
  runRaw(kTfLiteFloat32, input.data(), input.size_bytes(), inputShape, output, outputShape);
}

// The order of steps matters: resizing invalidates the allocation, so tensors are allocated again
// before the input is fetched and filled, and state is reset after that and before the invoke.
// `type` is a TfLiteType passed as int.
void TfliteModel::runRaw(int type, const void* data, std::size_t bytes, std::span<const int> inputShape,
                         std::span<float> output, std::span<const int> outputShape) {
  _lastError.clear();
  if (TfLiteInterpreterResizeInputTensor(_interpreter, 0, inputShape.data(), static_cast<int32_t>(inputShape.size())) !=
      kTfLiteOk)
    fail("resize input 0 to " + listText(inputShape) + " failed");
  if (TfLiteInterpreterAllocateTensors(_interpreter) != kTfLiteOk) fail("allocate tensors failed");

  TfLiteTensor* in = TfLiteInterpreterGetInputTensor(_interpreter, 0);
  // The byte count cannot tell these types apart: int32 and float32 both take four bytes, so ids
  // of the wrong type would be copied in and read as nonsense.
  if (TfLiteTensorType(in) != static_cast<TfLiteType>(type))
    fail(std::string("copy input failed: input 0 is ") + typeName(TfLiteTensorType(in)) + ", expected " +
         typeName(static_cast<TfLiteType>(type)));
  // The copy needs the exact size: 256 floats are 1024 bytes, which fits an input of shape [1,
  // 256] and no other length.
  if (TfLiteTensorCopyFromBuffer(in, data, bytes) != kTfLiteOk)
    fail("copy input failed: " + std::to_string(bytes) + " bytes for a tensor of " +
         std::to_string(TfLiteTensorByteSize(in)));

  // The runtime keeps variable tensors (an LSTM's state) across runs of the same
  // shape; starting each run from zero makes it a function of its input alone.
  if (TfLiteInterpreterResetVariableTensors(_interpreter) != kTfLiteOk) fail("reset state failed");
  if (TfLiteInterpreterInvoke(_interpreter) != kTfLiteOk) fail("invoke failed");

  // Fetched after the invoke, because a model may settle its output's size only while running.
  const TfLiteTensor* out = TfLiteInterpreterGetOutputTensor(_interpreter, 0);
  std::vector<int> dims(static_cast<std::size_t>(TfLiteTensorNumDims(out)));
  for (std::size_t i = 0; i < dims.size(); ++i) dims[i] = TfLiteTensorDim(out, static_cast<int32_t>(i));
  // Both ranges are given in full, so a different number of dimensions is a mismatch too: [2] does
  // not pass for [1, 2], though both hold two values.
  if (!std::equal(dims.begin(), dims.end(), outputShape.begin(), outputShape.end()))
    fail("copy output failed: output 0 has shape " + listText(dims) + ", expected " + listText(outputShape));
  if (TfLiteTensorType(out) != kTfLiteFloat32)
    fail(std::string("copy output failed: output 0 is ") + typeName(TfLiteTensorType(out)) + ", expected float32");
  if (TfLiteTensorCopyToBuffer(out, output.data(), output.size_bytes()) != kTfLiteOk)
    fail("copy output failed: " + std::to_string(output.size_bytes()) + " bytes for a tensor of " +
         std::to_string(TfLiteTensorByteSize(out)));
}

std::int64_t loadModel(const fs::path& file, const fs::path& shownAs) {
  // A forced kernel path the processor lacks stops start-up here, before any model runs.
  kernels::pathFromEnvironment();
  try {
    // Deliberately never freed: instances live until the process ends, and the
    // worker may still be using one while static objects are torn down.
    TfliteModel* model = TfliteModel::fromFile(file, shownAs).release();
    // The address is the only handle left after release(); fromAddress accepts it for the rest of
    // the process.
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(model));
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot load model " + shown(file, shownAs) + ": " + e.what());
  }
}

std::int64_t loadModelFor(const std::string& key, const fs::path& root, const fs::path& folder) {
  // The relative path is what messages show; root is added only for opening the file. Key
  // "emotion" gives emotion_classification.tflite in the folder.
  fs::path rel = folder / (key + "_classification.tflite");
  return loadModel(root / rel, rel);
}

VocabPtr loadVocabFor(const std::string& key, const fs::path& root, const fs::path& folder) {
  fs::path rel = folder / (key + "_classification.vocab.txt");
  fs::path full = root / rel;
  try {
    return std::make_shared<const Vocab>(loadVocab(full));
  } catch (const std::exception& e) {
    // loadVocab names the full path; name the file as the caller knows it.
    std::string msg = e.what();
    // Replaces the full path only where the message begins with it, so other errors pass through
    // unchanged. The rest of the text, from the end of the path on, is kept.
    if (msg.starts_with(full.string())) msg = rel.string() + msg.substr(full.string().size());
    throw std::runtime_error("cannot load vocabulary " + msg);
  }
}

ModelAddresses loadModels(const fs::path& root, const fs::path& folder) {
  ModelAddresses addresses;
  // Both loaders use the same keys in the same order, so entry i of the addresses and entry i of
  // the vocabularies belong together.
  for (const char* key : {"emotion", "sentiment"}) addresses.emplace_back(key, loadModelFor(key, root, folder));
  return addresses;
}

VocabDicts loadVocabDicts(const fs::path& root, const fs::path& folder) {
  VocabDicts dicts;
  for (const char* key : {"emotion", "sentiment"}) dicts.emplace_back(key, loadVocabFor(key, root, folder));
  return dicts;
}

}  // namespace penwick
