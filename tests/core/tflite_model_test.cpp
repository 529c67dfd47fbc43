// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/diagnostics.h"
#include "nlp/emotion.h"
#include "nlp/kernel_math.h"
#include "nlp/sentiment.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "nlp_fixtures.h"

using namespace penwick;
using penwick::testing::errorOf;
using penwick::testing::fixture;
namespace fs = std::filesystem;

namespace {

// A temporary asset root with the given files under assets/models.
class AssetRoot {
 public:
  // The folder must exist before write is used, since an ofstream that cannot open its file
  // reports nothing by itself. _dir is already built when this body runs.
  AssetRoot() { fs::create_directories(models()); }
  // copy_file throws if the target exists, so a name can be copied once for each root.
  void copy(const std::string& from, const std::string& name) { fs::copy_file(from, models() / name); }
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // loader opens it.
  void write(const std::string& name, const std::string& text) { std::ofstream(models() / name) << text; }
  const fs::path& path() const { return _dir.path(); }

 private:
  fs::path models() const { return _dir.path() / "assets/models"; }
  penwick::testing::TempDir _dir;
};

}  // namespace

// Mends one fault at a time so that the next one is reached. This also fixes the order, emotion
// before sentiment, and that messages give paths relative to the root instead of the temporary
// folder.
TEST(ModelLoading, ErrorsNameTheFile) {
  AssetRoot root;
  EXPECT_EQ(errorOf([&] { loadModels(root.path()); }),
            "cannot load model assets/models/emotion_classification.tflite: file not found");
  root.copy(fixture("emotion_max.tflite"), "emotion_classification.tflite");
  EXPECT_EQ(errorOf([&] { loadModels(root.path()); }),
            "cannot load model assets/models/sentiment_classification.tflite: file not found");
  root.copy(fixture("not_a_model.tflite"), "sentiment_classification.tflite");
  EXPECT_EQ(errorOf([&] { loadModels(root.path()); }),
            "cannot load model assets/models/sentiment_classification.tflite: not a TensorFlow Lite model");

  EXPECT_EQ(errorOf([&] { loadVocabDicts(root.path()); }),
            "cannot load vocabulary assets/models/emotion_classification.vocab.txt: file not found");
  // A valid list, although its last line has no line break, so loading goes on to the second file.
  // There the second line has a token without an id, which the message reports as ":2", counting
  // lines from 1.
  root.write("emotion_classification.vocab.txt", "[PAD] 0\n[SEP] 1");
  root.write("sentiment_classification.vocab.txt", "<PAD> 0\n<START>");
  EXPECT_EQ(errorOf([&] { loadVocabDicts(root.path()); }),
            "cannot load vocabulary assets/models/sentiment_classification.vocab.txt:2: expected a token and an id");
}

// A forced kernel path is used as it is, or refused with the reason; it never
// quietly becomes another.
TEST(ModelLoading, KernelPathFromTheEnvironment) {
  using kernels::VectorPath;
  // The real models load from here, so an error in the loops below comes from the chosen path and
  // not from a missing file.
  const fs::path root = penwick::testing::sourcePath();
  for (VectorPath p : {VectorPath::Portable, VectorPath::Avx2, VectorPath::Avx512}) {
    penwick::testing::ScopedEnv env("PENWICK_KERNELS", kernels::pathName(p));
    if (kernels::pathAvailable(p)) {
      EXPECT_EQ(kernels::pathFromEnvironment(), p);
      EXPECT_NO_THROW(loadModels(root));
    } else {
      // Compared as a prefix, because the list after "portable" depends on the processor running
      // the test.
      const std::string why = std::string("PENWICK_KERNELS=") + kernels::pathName(p) +
                              ": this processor cannot run that path (it has: portable";
      EXPECT_EQ(errorOf([] { kernels::pathFromEnvironment(); }).substr(0, why.size()), why);
      EXPECT_EQ(errorOf([&] { loadModels(root); }).substr(0, why.size()), why);
    }
  }
  {
    penwick::testing::ScopedEnv env("PENWICK_KERNELS", "sse9");
    // 46 is the length of the expected text; the rest of the message is left open.
    EXPECT_EQ(errorOf([&] { loadModels(root); }).substr(0, 46), "PENWICK_KERNELS=sse9 names no kernel path (thi");
  }
  // An empty variable must act like one that is not set. The casts give both entries one type,
  // without which the list would not compile.
  for (const char* unset : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    penwick::testing::ScopedEnv env("PENWICK_KERNELS", unset ? std::optional<std::string>(unset) : std::nullopt);
    // Widest first: a processor with Avx512 must get that, one with just Avx2 gets Avx2, and the
    // rest get Portable.
    const VectorPath best = kernels::pathAvailable(VectorPath::Avx512) ? VectorPath::Avx512
                            : kernels::pathAvailable(VectorPath::Avx2) ? VectorPath::Avx2
                                                                        : VectorPath::Portable;
    EXPECT_EQ(kernels::pathFromEnvironment(), best);
  }
}

TEST(ModelLoading, ShippedModelsRunEndToEnd) {
  const fs::path root = penwick::testing::sourcePath();
  ModelAddresses models = loadModels(root);
  VocabDicts vocabs = loadVocabDicts(root);
  // The entries are indexed below, so a wrong size has to end the test here.
  ASSERT_EQ(models.size(), 2u);
  ASSERT_EQ(vocabs.size(), 2u);
  // Both lists keep the same order, which lets models[i] be used with vocabs[i]. Pairing a model
  // with the other vocabulary would feed it meaningless ids.
  EXPECT_EQ(models[0].first, "emotion");
  EXPECT_EQ(models[1].first, "sentiment");
  EXPECT_EQ(vocabs[0].first, "emotion");
  EXPECT_EQ(vocabs[1].first, "sentiment");

  setDiagnosticOutput(nullptr);
  const std::string text = "Today was a wonderful day, I laughed with my friends and felt happy.";
  Dict e = emotion::classify(TfliteModel::fromAddress(models[0].second), text, *vocabs[0].second);
  Dict s = sentiment::classify(TfliteModel::fromAddress(models[1].second), text, *vocabs[1].second);
  // The output is a setting of the whole process, so it is turned on again for the tests that run
  // after this one.
  setDiagnosticOutput(stdout);
  const auto& emotions = emotion::labels();
  // Asks just for a known label and a score above 0 and at most 1. The exact answers are compared
  // in the ShippedModels tests.
  EXPECT_NE(std::find(emotions.begin(), emotions.end(), std::get<std::string>(*find(e, "label"))), emotions.end());
  double es = std::get<double>(*find(e, "score"));
  EXPECT_TRUE(es > 0 && es <= 1) << es;
  const auto& sentiments = sentiment::labels();
  EXPECT_NE(std::find(sentiments.begin(), sentiments.end(), std::get<std::string>(*find(s, "label"))),
            sentiments.end());
}
