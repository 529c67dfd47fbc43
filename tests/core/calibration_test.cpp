// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped files' scores mean what they say on the hand-written diary dev
// sets (tools/train/diary_dev.tsv, diary_implied_dev.tsv): the expected
// calibration error over ten bins of the score classify gives, and the
// clear-mood threshold the pane uses, as the model card reports them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "models/mood.h"
#include "nlp/emotion.h"
#include "nlp/sentiment.h"
#include "nlp/utils.h"
#include "shipped_model_files.h"
#include "vector_paths.h"

namespace penwick {
namespace {

const std::filesystem::path kSource(PENWICK_SOURCE_DIR);

struct Entry {
  std::string emotion, sentiment, text;
};

std::vector<Entry> readDevSet(const std::string& file) {
  std::ifstream in(kSource / "tools/train" / file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<Entry> out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("bad row in " + file);
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

struct Scored {
  double score;
  bool right;
};

// Ten equal bins, each holding the scores in (low, high]; the mean gap between
// a bin's confidence and its accuracy, weighted by its share of the set.
double expectedCalibrationError(const std::vector<Scored>& rows) {
  std::array<double, 10> confidence{}, right{}, count{};
  for (const Scored& r : rows) {
    const auto bin = static_cast<std::size_t>(std::clamp(static_cast<int>(std::ceil(r.score * 10)) - 1, 0, 9));
    confidence[bin] += r.score;
    right[bin] += r.right ? 1 : 0;
    count[bin] += 1;
  }
  double sum = 0;
  for (std::size_t b = 0; b < 10; ++b) sum += std::abs(confidence[b] - right[b]);
  return sum / static_cast<double>(rows.size());
}

class Calibration : public penwick::testing::ShippedModelFiles {
 protected:
  static Scored emotionOf(const Entry& e) {
    Dict d = emotion::classify(*emotionModel, e.text, emotionVocab);
    return {std::get<double>(*find(d, "score")), std::get<std::string>(*find(d, "label")) == e.emotion};
  }
  static Scored sentimentOf(const Entry& e) {
    Dict d = sentiment::classify(*sentimentModel, e.text, sentimentVocab);
    return {std::get<double>(*find(d, "score")), std::get<std::string>(*find(d, "label")) == e.sentiment};
  }
};

const char* const kSets[] = {"diary_dev.tsv", "diary_implied_dev.tsv"};

// The target is 0.05 on each set. The sentiment model reaches it; with one
// temperature the emotion model cannot reach it on both sets (the card's
// calibration section), so its bounds hold the file to what it reaches, a
// little above the card's figures for float differences between kernel paths
// at the bin edges.
TEST_F(Calibration, ScoresOnTheDiaryDevSets) {
  struct Bound {
    const char* model;
    const char* set;
    double most;
  };
  const Bound bounds[] = {
      {"emotion", "diary_dev.tsv", 0.075},
      {"emotion", "diary_implied_dev.tsv", 0.07},
      {"sentiment", "diary_dev.tsv", 0.05},
      {"sentiment", "diary_implied_dev.tsv", 0.05},
  };
  testing::onEachPath([&](kernels::VectorPath) {
    for (const Bound& b : bounds) {
      std::vector<Scored> rows;
      for (const Entry& e : readDevSet(b.set))
        rows.push_back(std::string(b.model) == "emotion" ? emotionOf(e) : sentimentOf(e));
      EXPECT_LE(expectedCalibrationError(rows), b.most) << b.model << " on " << b.set;
    }
  });
}

// Below kClearMoodScore the pane says "Mixed": there the top emotion must be
// right at most half the time on each set, and no more than a third of a set
// may read as mixed.
TEST_F(Calibration, ClearMoodThresholdFitsTheDevSets) {
  for (const char* set : kSets) {
    int below = 0, rightBelow = 0, all = 0;
    for (const Entry& e : readDevSet(set)) {
      const Scored s = emotionOf(e);
      ++all;
      if (!isClearMood(s.score)) {
        ++below;
        rightBelow += s.right ? 1 : 0;
      }
    }
    EXPECT_GT(below, 0) << set;
    EXPECT_LE(2 * rightBelow, below) << set;
    EXPECT_LE(3 * below, all) << set;
  }
}

}  // namespace
}  // namespace penwick
