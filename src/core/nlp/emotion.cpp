// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/emotion.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

#include "base/diagnostics.h"
#include "models/labels.h"
#include "nlp/utils.h"

namespace penwick::emotion {

namespace {

constexpr std::size_t kSlots = 512;
constexpr std::size_t kSepSlot = kSlots - 1;
// Candidate prefixes longer than this many bytes are first checked against the
// vocabulary's longest key, so a very long word costs no more than a normal one.
constexpr std::size_t kLongKey = 64;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t charLength(std::string_view s, std::size_t pos) {
  std::size_t end = pos + 1;
  while (end < s.size() && isContinuationByte(s[end])) ++end;
  return end - pos;
}

struct Piece {
  std::size_t offset, length;  // in the lower-cased word, without "##"
  std::int64_t id;
};

// Reusable buffers for one tokenization, so pieces cost no allocations.
class WordPiecer {
 public:
  explicit WordPiecer(const Vocab& vocab) : _vocab(vocab) {}

  const std::string& lower(std::string_view word) {
    toLowerUtf8(word, _lower);
    return _lower;
  }

  // Cuts the lower-cased `word` into _pieces; false when some remainder has no match.
  bool cut(std::string_view word) {
    _pieces.clear();
    std::size_t pos = 0;
    while (pos < word.size()) {
      const bool first = pos == 0;
      const std::size_t mark = first ? 0 : 2;
      std::size_t rest = word.size() - pos;
      std::size_t longest = mark + rest;
      if (longest > kLongKey) longest = std::min(longest, maxKeyLength());
      if (longest <= mark) return false;
      std::size_t take = longest - mark;
      // Never end a candidate inside a UTF-8 sequence.
      while (take > 0 && pos + take < word.size() && isContinuationByte(word[pos + take])) --take;
      _key.assign(first ? "" : "##");
      _key.append(word.substr(pos, take));
      const std::size_t shortest = mark + charLength(word, pos);
      std::optional<Piece> found;
      while (_key.size() >= shortest) {
        auto it = _vocab.find(_key);
        if (it != _vocab.end()) {
          found = Piece{pos, _key.size() - mark, it->second};
          break;
        }
        // Step back one whole character.
        std::size_t len = _key.size() - 1;
        while (len > mark && isContinuationByte(_key[len])) --len;
        _key.resize(len);
      }
      if (!found) return false;
      _pieces.push_back(*found);
      pos += found->length;
    }
    return true;
  }

  const std::vector<Piece>& pieces() const { return _pieces; }

 private:
  std::size_t maxKeyLength() {
    if (!_maxKey) {
      std::size_t m = 0;
      for (const auto& [key, id] : _vocab) m = std::max(m, key.size());
      _maxKey = m;
    }
    return *_maxKey;
  }

  const Vocab& _vocab;
  std::string _lower, _key;
  std::vector<Piece> _pieces;
  std::optional<std::size_t> _maxKey;
};

std::int64_t required(const Vocab& vocab, const char* token) {
  auto it = vocab.find(token);
  if (it == vocab.end()) throw std::runtime_error(std::string("emotion vocabulary has no ") + token);
  return it->second;
}

// The id the piece "[UNK]" gets once lower-cased like every piece.
std::int64_t unknownId(const Vocab& vocab) {
  auto it = vocab.find("[unk]");
  return it != vocab.end() ? it->second : required(vocab, "[UNK]");
}

class Sequence {
 public:
  void add(std::int64_t id) {
    ++_slots;
    if (id <= 0) return;
    if (id > std::numeric_limits<std::int32_t>::max())
      throw std::runtime_error("emotion token id " + std::to_string(id) + " does not fit the model's 32-bit input");
    _ids.push_back(static_cast<std::int32_t>(id));
  }
  std::size_t slots() const { return _slots; }
  std::vector<std::int32_t> take() { return std::move(_ids); }

 private:
  std::vector<std::int32_t> _ids;
  std::size_t _slots = 0;
};

// `pieces` (when given) receives the number of word pieces, "[UNK]" included.
std::vector<std::int32_t> tokenize(std::string_view chunk, const Vocab& vocab, WordPiecer& piecer,
                                   std::size_t* pieces = nullptr) {
  const std::int64_t padId = required(vocab, "[PAD]");
  const std::int64_t sepId = required(vocab, "[SEP]");
  std::optional<std::int64_t> unkId;
  Sequence seq;
  if (auto cls = vocab.find("[CLS]"); cls != vocab.end()) seq.add(cls->second);
  const std::size_t first = seq.slots();
  forEachWord(chunk, [&](std::string_view word) {
    if (seq.slots() >= kSepSlot) return false;
    if (word.empty()) return true;
    const std::string& lower = piecer.lower(word);
    if (!piecer.cut(lower)) {
      if (!unkId) unkId = unknownId(vocab);
      seq.add(*unkId);
      return true;
    }
    // Pieces are cut from lower-cased text and lower-case to themselves, so the
    // id found while cutting is the id of the lower-cased piece. Pieces that do
    // not fit before the "[SEP]" slot are dropped.
    for (const Piece& p : piecer.pieces()) {
      if (seq.slots() >= kSepSlot) break;
      seq.add(p.id);
    }
    return true;
  });
  if (pieces) *pieces = seq.slots() - first;
  seq.add(sepId);
  while (seq.slots() < kSlots) seq.add(padId);
  return seq.take();
}

}  // namespace

const std::vector<std::string>& labels() {
  static const std::vector<std::string> names(std::begin(kEmotionLabels), std::end(kEmotionLabels));
  return names;
}

std::vector<std::string> wordPiece(std::string_view word, const Vocab& vocab) {
  WordPiecer piecer(vocab);
  const std::string& lower = piecer.lower(word);
  if (!piecer.cut(lower)) return {"[UNK]"};
  std::vector<std::string> out;
  for (const Piece& p : piecer.pieces())
    out.push_back((p.offset == 0 ? std::string() : std::string("##")) + lower.substr(p.offset, p.length));
  return out;
}

std::vector<std::int32_t> tokenizeInputText(std::string_view chunk, const Vocab& vocab) {
  WordPiecer piecer(vocab);
  return tokenize(chunk, vocab, piecer);
}

Reading read(TfliteModel& model, std::string_view text, const Vocab& vocab) {
  const std::vector<std::string> chunks = splitText(text);
  if (textDiagnostics()) printDiagnostic("texts: " + listText(chunks));

  constexpr std::size_t kLabels = 6;
  static constexpr int kOutputShape[] = {1, static_cast<int>(kLabels)};
  std::array<int, kLabels> votes{};
  struct Vote {
    int label;
    float top;
    std::array<float, kLabels> probs;
  };
  std::vector<Vote> chunkVotes;
  chunkVotes.reserve(chunks.size());

  WordPiecer piecer(vocab);
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    std::size_t pieces = 0;
    std::vector<std::int32_t> ids = tokenize(chunks[c], vocab, piecer, &pieces);
    // A blank line says nothing, so it casts no vote; a text with nothing but
    // blank lines still gets the one vote of its first chunk.
    const bool lastChance = c + 1 == chunks.size() && chunkVotes.empty();
    if (pieces == 0 && !lastChance) continue;
    if (lastChance && pieces == 0) ids = tokenize(chunks.front(), vocab, piecer);
    if (ids.empty()) throw std::runtime_error("emotion: a chunk gave no token ids to classify");
    const int inputShape[] = {1, static_cast<int>(ids.size())};
    std::array<float, kLabels> scores{};
    model.run(std::span<const std::int32_t>(ids), inputShape, scores, kOutputShape);
    std::vector<float> probs = softmax(scores);
    int j = argmax(probs);
    ++votes[static_cast<std::size_t>(j)];
    Vote vote{j, maxOf(probs), {}};
    std::copy_n(probs.begin(), kLabels, vote.probs.begin());
    chunkVotes.push_back(vote);
  }
  printDiagnostic("labelIndexes: " + listText(votes));

  std::array<float, kLabels> voteCounts{};
  for (std::size_t i = 0; i < kLabels; ++i) voteCounts[i] = static_cast<float>(votes[i]);
  const int winner = argmax(voteCounts);

  // Mean of the winning chunks' top probabilities: four interleaved
  // single-precision partial sums, added in double precision.
  std::array<float, 4> partial{};
  std::size_t kept = 0;
  Reading reading;
  for (const Vote& v : chunkVotes) {
    if (v.label != winner || !(v.top > 0.0f)) continue;
    partial[kept % 4] += v.top;
    ++kept;
    for (std::size_t i = 0; i < kLabels; ++i) reading.probabilities[i] += v.probs[i];
  }
  if (kept == 0)
    throw std::runtime_error("emotion: no chunk that voted \"" + labels()[static_cast<std::size_t>(winner)] +
                             "\" has a usable probability");
  double total = static_cast<double>(partial[0]);
  total += partial[1];
  total += partial[2];
  total += partial[3];
  reading.label = static_cast<std::size_t>(winner);
  reading.score = total / static_cast<double>(kept);
  for (double& p : reading.probabilities) p /= static_cast<double>(kept);
  return reading;
}

Dict classify(TfliteModel& model, std::string_view text, const Vocab& vocab) {
  const Reading r = read(model, text, vocab);
  return Dict{{"label", labels()[r.label]}, {"score", r.score}};
}

}  // namespace penwick::emotion
