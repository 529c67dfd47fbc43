// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/model_check.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "nlp/emotion.h"
#include "nlp/sentiment.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

// Just enough of the flatbuffer format to follow Model -> subgraphs ->
// operators/tensors, every offset checked against the buffer.
class FlatReader {
 public:
  explicit FlatReader(std::string_view bytes) : _b(bytes) {}

  std::uint32_t u32(std::size_t pos) const { return read<std::uint32_t>(pos); }

  std::size_t root() const { return u32(0); }

  // Position of field `index` of the table at `table`, or 0 when absent.
  std::size_t field(std::size_t table, int index) const {
    // A table begins with a signed distance that is subtracted from its own position to find its
    // vtable. The sum is done in signed 64 bits so that a distance pointing before the buffer
    // shows up as negative instead of wrapping to a huge position.
    const std::int64_t vtable = static_cast<std::int64_t>(table) - read<std::int32_t>(table);
    if (vtable < 0) bad();
    const auto vt = static_cast<std::size_t>(vtable);
    const std::uint16_t size = read<std::uint16_t>(vt);
    // The first four bytes of a vtable hold its own size and the table's size, so field 0 has its
    // slot at byte 4 and field 3 at byte 10. A vtable too short to reach the slot means the field
    // is absent, not that the file is broken.
    const std::size_t slot = 4 + 2 * static_cast<std::size_t>(index);
    if (slot + 2 > size) return 0;
    const std::uint16_t off = read<std::uint16_t>(vt + slot);
    return off ? table + off : 0;
  }

  // Vector behind an offset field: (first element position, length).
  std::pair<std::size_t, std::size_t> vector(std::size_t table, int index) const {
    const std::size_t f = field(table, index);
    if (!f) return {0, 0};
    // The offset counts from the field itself and leads to a 32-bit length, with the elements
    // right after it.
    const std::size_t v = f + u32(f);
    const std::size_t n = u32(v);
    // Elements take at least one byte, so a longer count cannot be real. This bounds the callers'
    // loops; the elements themselves are checked when they are read.
    if (n > _b.size()) bad();
    return {v + 4, n};
  }

  // Vectors of tables store 4-byte offsets, each relative to its own slot, which is why callers
  // step by 4 * i.
  std::size_t tableAt(std::size_t element) const { return element + u32(element); }

  template <class T>
  T scalar(std::size_t table, int index, T fallback) const {
    // Writers omit fields that equal their default, so absence yields the fallback. T must match
    // the stored width.
    const std::size_t f = field(table, index);
    return f ? read<T>(f) : fallback;
  }

  template <class T>
  T read(std::size_t pos) const {
    // Testing pos first keeps the subtraction from wrapping; pos + sizeof(T) could overflow.
    if (pos > _b.size() || _b.size() - pos < sizeof(T)) bad();
    T v;
    // Copying avoids an unaligned load. Bytes are taken in host order, which matches the format on
    // little-endian machines.
    std::memcpy(&v, _b.data() + pos, sizeof(T));
    return v;
  }

 private:
  [[noreturn]] static void bad() { throw std::runtime_error("the model file is malformed"); }
  std::string_view _b;
};

constexpr int kGather = 36;

std::runtime_error failure(const fs::path& file, std::string why) {
  // The runtime's own messages may span lines; start-up shows one.
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  // Trailing breaks are already gone, so "a\nb\n" becomes "a; b" with no dangling separator.
  for (std::size_t at; (at = why.find('\n')) != std::string::npos;) why.replace(at, 1, "; ");
  return std::runtime_error("model check failed for " + file.generic_string() + ": " + why);
}

bool finite(std::span<const float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Gives the row count of the smallest stored table that a gather reads, so an id below it fits all
// of them: tables of 900 and 500 rows give 500. Empty when there is no such table; throws when the
// file is malformed.
std::optional<std::int64_t> embeddingRows(std::string_view bytes) {
  FlatReader r(bytes);
  const std::size_t model = r.root();
  // Operator codes: builtin code is the larger of the old 8-bit field and the new 32-bit one.
  std::vector<int> codes;
  auto [codeAt, codeCount] = r.vector(model, 1);
  for (std::size_t i = 0; i < codeCount; ++i) {
    const std::size_t code = r.tableAt(codeAt + 4 * i);
    codes.push_back(std::max<int>(r.scalar<std::int8_t>(code, 0, 0), r.scalar<std::int32_t>(code, 3, 0)));
  }
  auto [bufferAt, bufferCount] = r.vector(model, 4);
  std::optional<std::int64_t> rows;
  auto [subgraphAt, subgraphCount] = r.vector(model, 2);
  for (std::size_t g = 0; g < subgraphCount; ++g) {
    const std::size_t subgraph = r.tableAt(subgraphAt + 4 * g);
    auto [tensorAt, tensorCount] = r.vector(subgraph, 0);
    auto [opAt, opCount] = r.vector(subgraph, 3);
    for (std::size_t o = 0; o < opCount; ++o) {
      const std::size_t op = r.tableAt(opAt + 4 * o);
      // An operator using code 0 may leave the index out, hence the default.
      const std::uint32_t codeIndex = r.scalar<std::uint32_t>(op, 0, 0);
      if (codeIndex >= codes.size() || codes[codeIndex] != kGather) continue;
      auto [inAt, inCount] = r.vector(op, 1);
      if (inCount < 1) continue;
      // The first input of a gather is the table being looked up; a negative index stands for an
      // omitted tensor.
      const auto t = r.read<std::int32_t>(inAt);
      if (t < 0 || static_cast<std::size_t>(t) >= tensorCount) continue;
      const std::size_t tensor = r.tableAt(tensorAt + 4 * static_cast<std::size_t>(t));
      auto [shapeAt, rank] = r.vector(tensor, 0);
      const std::uint32_t buffer = r.scalar<std::uint32_t>(tensor, 2, 0);
      if (rank != 2 || buffer == 0 || buffer >= bufferCount) continue;
      // A table the model computes at run time has no stored data.
      if (r.vector(r.tableAt(bufferAt + 4 * buffer), 0).second == 0) continue;
      const std::int64_t n = r.read<std::int32_t>(shapeAt);
      if (!rows || n < *rows) rows = n;
    }
  }
  return rows;
}

// Vocabulary and id range are checked before the test run, so a mismatch is reported against the
// vocabulary file rather than as a runtime error. The folder only serves to name files in
// messages.
void checkModel(const std::string& key, TfliteModel& model, const Vocab& vocab, const fs::path& folder) {
  const bool isEmotion = key == "emotion";
  if (!isEmotion && key != "sentiment") throw std::runtime_error("no checks for a model called " + key);
  const fs::path vocabFile = folder / (key + "_classification.vocab.txt");
  const fs::path modelFile = folder / (key + "_classification.tflite");

  const std::vector<const char*> needed = isEmotion ? std::vector<const char*>{"[PAD]", "[UNK]", "[SEP]"}
                                                    : std::vector<const char*>{"<PAD>", "<UNKNOWN>"};
  for (const char* token : needed)
    if (!vocab.contains(token)) throw failure(vocabFile, std::string("the vocabulary has no ") + token);

  std::optional<std::int64_t> rows;
  try {
    rows = embeddingRows(model.bytes());
  } catch (const std::exception& e) {
    throw failure(modelFile, e.what());
  }
  if (!rows) throw failure(modelFile, "the model has no embedding table");
  // Rows count from 0, so an id equal to the row count is already out of range.
  for (const auto& [token, id] : vocab)
    if (id < 0 || id >= *rows)
      throw failure(vocabFile, "id " + std::to_string(id) + " is outside the model's embedding table of " +
                                   std::to_string(*rows) + " rows");

  // One run over a fixed text: input type, output shape and values.
  constexpr std::string_view kText = "I feel happy today, and I am not worried.";
  try {
    if (isEmotion) {
      const std::vector<std::int32_t> ids = emotion::tokenizeInputText(kText, vocab);
      // The shape follows the token count here, while the sentiment branch states a fixed 256 that
      // its tokenizer's output has to match.
      const int inputShape[] = {1, static_cast<int>(ids.size())};
      static constexpr int kOutputShape[] = {1, 6};
      std::array<float, 6> scores{};
      model.run(std::span<const std::int32_t>(ids), inputShape, scores, kOutputShape);
      if (!finite(scores)) throw std::runtime_error("the test run gave scores that are not finite");
    } else {
      const std::vector<float> input = sentiment::tokenizeInputText(kText, vocab);
      static constexpr int kInputShape[] = {1, 256};
      static constexpr int kOutputShape[] = {1, 2};
      std::array<float, 2> probs{};
      model.run(std::span<const float>(input), kInputShape, probs, kOutputShape);
      if (!finite(probs)) throw std::runtime_error("the test run gave outputs that are not finite");
    }
  } catch (const std::exception& e) {
    std::string why = e.what();
    // The runtime's errors already start with "model <file>: ".
    const std::string prefix = "model " + model.name() + ": ";
    if (why.starts_with(prefix)) why = why.substr(prefix.size());
    throw failure(modelFile, why);
  }
}

void checkModels(const ModelAddresses& models, const VocabDicts& vocabs, const fs::path& folder) {
  for (const auto& [key, address] : models) {
    const Vocab* vocab = nullptr;
    // With repeated keys the last entry wins, and a null pointer counts as no vocabulary.
    for (const auto& [vocabKey, v] : vocabs)
      if (vocabKey == key) vocab = v.get();
    if (!vocab) throw std::runtime_error("model check failed: no vocabulary for the " + key + " model");
    checkModel(key, TfliteModel::fromAddress(address), *vocab, folder);
  }
}

}  // namespace penwick
