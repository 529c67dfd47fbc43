// SPDX-License-Identifier: GPL-3.0-or-later
// Each vocabulary is checked against its model before anything runs: an id past
// the embedding table would make the runtime read outside it at the first note.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "nlp/model_check.h"
#include "nlp/model_manifest.h"
#include "nlp/tflite_model.h"
#include "nlp_fixtures.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::emotionFixtureVocab;
using penwick::testing::fixture;
using penwick::testing::sentimentFixtureVocab;
namespace fs = std::filesystem;

namespace {

// Checks that model, vocabulary and manifest files which do not belong together are refused with a
// message naming the file at fault. The ModelCheck tests pair fixture models with fitting or
// altered vocabularies. The ModelManifest tests copy the shipped files to a temporary folder and
// spoil the copies, so the originals stay as they are. Here bytesOf reads a file whole and in
// binary; one that cannot be opened gives an empty string.
std::string bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the check's message, or "passed". The model is loaded outside the try block, so a
// fixture that fails to load ends the test with its own exception and is not taken for a result of
// the check. The expected messages name files under assets/models, not the "m.tflite" given here:
// that path follows from the key.
std::string checkError(const std::string& key, const std::string& modelFile, const Vocab& vocab) {
  auto model = TfliteModel::fromFile(modelFile, "m.tflite");
  try {
    checkModel(key, *model, vocab);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "passed";
}

}  // namespace

TEST(ModelCheck, EmbeddingRowsComeFromTheFile) {
  // With 16 rows the valid ids are 0 to 15; the sentiment fixture's 8 rows allow 0 to 7.
  EXPECT_EQ(embeddingRows(bytesOf(fixture("emotion_max.tflite"))), 16);
  EXPECT_EQ(embeddingRows(bytesOf(fixture("sentiment_max.tflite"))), 8);
  EXPECT_THROW(embeddingRows(bytesOf(fixture("not_a_model.tflite"))), std::runtime_error);
  EXPECT_THROW(embeddingRows(""), std::runtime_error);
  // Every prefix of a real file is refused or read within bounds, never past its end.
  const std::string model = bytesOf(fixture("sentiment_max.tflite"));
  // The odd step keeps the number of prefixes small and still cuts the file at every alignment.
  for (std::size_t n = 0; n < model.size(); n += 97) {
    try {
      // The result does not matter, since a short prefix may still hold the table. Any exception
      // other than runtime_error escapes and fails the test.
      embeddingRows(std::string_view(model).substr(0, n));
    } catch (const std::runtime_error&) {
    }
  }
}

TEST(ModelCheck, ShippedModelsPass) {
  const fs::path root = PENWICK_SOURCE_DIR;
  // Covers the real files with the loaders the tests share with the program's own library, where
  // the cases below use fixtures.
  EXPECT_NO_THROW(checkModels(loadModels(root), loadVocabDicts(root)));
}

TEST(ModelCheck, FaultsNameTheFile) {
  const std::string emotionModel = fixture("emotion_max.tflite"), sentimentModel = fixture("sentiment_max.tflite");
  const std::string emotionVocabFile = "model check failed for assets/models/emotion_classification.vocab.txt: ";
  const std::string sentimentVocabFile = "model check failed for assets/models/sentiment_classification.vocab.txt: ";
  // Takes the vocabulary by value, so each case alters its own copy. An existing token gets the
  // new id; a missing one is added.
  auto with = [](Vocab v, const std::string& token, std::int64_t id) {
    v.insert_or_assign(token, id);
    return v;
  };
  auto without = [](Vocab v, const std::string& token) {
    v.erase(token);
    return v;
  };
  struct Case {
    std::string name, key, model;
    Vocab vocab;
    std::string error;
  };
  const Vocab e = emotionFixtureVocab(), s = sentimentFixtureVocab();
  // The cases sit on both sides of the limit: id 15 fits a table of 16 rows, id 8 is one past a
  // table of 8, and -1 lies below it. In the swapped emotion case the small vocabulary has the
  // required tokens and its ids 0 to 4 fit the 8 rows, so the input type is what fails, and the
  // message names the model instead of the vocabulary.
  for (const Case& c : std::vector<Case>{
           {"emotion fits", "emotion", emotionModel, e, "passed"},
           {"sentiment fits", "sentiment", sentimentModel, s, "passed"},
           {"last row", "emotion", emotionModel, with(e, "happy", 15), "passed"},
           {"id past the table", "emotion", emotionModel, with(e, "happy", 1000000),
            emotionVocabFile + "id 1000000 is outside the model's embedding table of 16 rows"},
           {"one past the end", "sentiment", sentimentModel, with(s, "great", 8),
            sentimentVocabFile + "id 8 is outside the model's embedding table of 8 rows"},
           {"negative id", "sentiment", sentimentModel, with(s, "great", -1),
            sentimentVocabFile + "id -1 is outside the model's embedding table of 8 rows"},
           {"no [PAD]", "emotion", emotionModel, without(e, "[PAD]"), emotionVocabFile + "the vocabulary has no [PAD]"},
           {"no [SEP]", "emotion", emotionModel, without(e, "[SEP]"), emotionVocabFile + "the vocabulary has no [SEP]"},
           {"no [UNK]", "emotion", emotionModel, without(e, "[UNK]"), emotionVocabFile + "the vocabulary has no [UNK]"},
           {"no <PAD>", "sentiment", sentimentModel, without(s, "<PAD>"), sentimentVocabFile + "the vocabulary has no <PAD>"},
           {"no <UNKNOWN>", "sentiment", sentimentModel, without(s, "<UNKNOWN>"),
            sentimentVocabFile + "the vocabulary has no <UNKNOWN>"},
           {"sentiment model in the emotion file", "emotion", sentimentModel,
            Vocab{{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"sad", 4}},
            "model check failed for assets/models/emotion_classification.tflite: copy input failed: input 0 is "
            "float32, expected int32"},
           {"emotion model in the sentiment file", "sentiment", emotionModel, s,
            "model check failed for assets/models/sentiment_classification.tflite: copy input failed: input 0 is "
            "int32, expected float32"},
       })
    EXPECT_EQ(checkError(c.key, c.model, c.vocab), c.error) << c.name;
}

// The shipped files are the ones the manifest describes; after changing a
// model or a vocabulary, scripts/model-manifest writes it anew.
TEST(ModelManifest, ShippedFilesMatchTheirManifest) {
  EXPECT_NO_THROW(checkManifest(PENWICK_SOURCE_DIR)) << "run scripts/model-manifest after changing a model file";
}

TEST(ModelManifest, FaultsNameTheFile) {
  const fs::path shipped = fs::path(PENWICK_SOURCE_DIR) / kModelFolder;
  struct Case {
    const char* what;
    // Runs on a complete, correct copy of the folder, so the one change it makes is the only
    // possible cause of the error.
    std::function<void(const fs::path& folder)> spoil;
    // Says whether a missing manifest is an error; a candidate folder may go without one.
    bool required;
    const char* error;  // null: passes
  } cases[] = {
      {"intact", [](const fs::path&) {}, true, nullptr},
      {"vocabulary cut to its first 100 lines",
       [](const fs::path& f) {
         std::string v = bytesOf((f / "emotion_classification.vocab.txt").string());
         std::size_t end = 0;
         // Each round moves end to just after the next line break, so after 100 rounds it is the
         // length of the first 100 lines. The file must have that many: at npos the + 1 would wrap
         // to 0 and start over.
         for (int i = 0; i < 100; ++i) end = v.find('\n', end) + 1;
         // The unnamed stream closes at the end of the statement, so the shortened file is on disk
         // before the check reads it.
         std::ofstream(f / "emotion_classification.vocab.txt", std::ios::trunc) << v.substr(0, end);
       },
       true, "model check failed for assets/models/emotion_classification.vocab.txt: it differs from the shipped file"},
      {"one byte of a model changed",
       [](const fs::path& f) {
         // Opening with both in and out keeps the content. With out alone the file would be
         // emptied first.
         std::fstream m(f / "sentiment_classification.tflite", std::ios::in | std::ios::out | std::ios::binary);
         // Overwrites one byte in the middle, so the size stays the same and only the hash can
         // tell.
         m.seekp(4096);
         m.put('\x7f');
       },
       true, "model check failed for assets/models/sentiment_classification.tflite: it differs from the shipped file"},
      {"no manifest", [](const fs::path& f) { fs::remove(f / kModelManifest); }, true,
       "model check failed for assets/models/MANIFEST.sha256: file not found"},
      {"no manifest in a candidate folder", [](const fs::path& f) { fs::remove(f / kModelManifest); }, false, nullptr},
      {"a file left out of the manifest",
       [](const fs::path& f) {
         std::string m = bytesOf((f / kModelManifest).string());
         // Drops the first line, which is the entry for emotion_classification.tflite, as the
         // expected message shows.
         m = m.substr(m.find('\n') + 1);
         std::ofstream(f / kModelManifest, std::ios::trunc) << m;
       },
       true, "model check failed for assets/models/MANIFEST.sha256: it does not name emotion_classification.tflite"},
      {"a line that is no hash",
       [](const fs::path& f) { std::ofstream(f / kModelManifest, std::ios::app) << "abc  x.txt\n"; }, true,
       "model check failed for assets/models/MANIFEST.sha256: line 5 is not \"<sha256>  <file>\""},
      {"a name outside the folder",
       [](const fs::path& f) {
         // 64 hex digits have the form of a SHA-256 hash, so the line gets past the format check
         // and is refused for its name.
         std::ofstream(f / kModelManifest, std::ios::app) << std::string(64, 'a') << "  ../../etc/passwd\n";
       },
       true, "model check failed for assets/models/MANIFEST.sha256: line 5 names a file outside the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop, so each case starts from a fresh folder and no damage carries
    // over.
    penwick::testing::TempDir root;
    const fs::path folder = root.path() / kModelFolder;
    fs::create_directories(folder);
    for (const std::string& name : manifestFiles()) fs::copy_file(shipped / name, folder / name);
    fs::copy_file(shipped / kModelManifest, folder / kModelManifest);
    c.spoil(folder);
    const std::string error = penwick::testing::errorOf([&] { checkManifest(root.path(), kModelFolder, c.required); });
    // Compares only the beginning, so a message may go on with more detail. A null error means the
    // check must pass, which errorOf reports as "(no error)".
    if (c.error)
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    else
      EXPECT_EQ(error, "(no error)");
  }
}

// penwick-cli checks a candidate folder that carries a manifest, too.
TEST(ModelManifest, CommandLineRefusesFilesThatDiffer) {
  penwick::testing::TempDir root;
  const fs::path shipped = fs::path(PENWICK_SOURCE_DIR) / kModelFolder;
  // The files go straight into the folder given to --models, without the assets/models path below
  // it.
  for (const std::string& name : manifestFiles()) fs::copy_file(shipped / name, root.path() / name);
  fs::copy_file(shipped / kModelManifest, root.path() / kModelManifest);
  std::ofstream(root.path() / "emotion_classification.vocab.txt", std::ios::app) << "extra 99999\n";
  // The quotes keep the shell from splitting paths at blanks. 2>&1 is needed because popen reads
  // only standard output, and the error may be on the other stream.
  const std::string cmd = "printf 'a good day' | '" PENWICK_BINARY_DIR "/penwick-cli' classify --models '" +
                          root.path().string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // The output has been read to its end before pclose waits, so the program cannot hang on a full
  // pipe. A pipeline's status is that of its last command, here penwick-cli and not printf.
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 1);
  EXPECT_NE(out.find("emotion_classification.vocab.txt: it differs from the shipped file"), std::string::npos) << out;
}
