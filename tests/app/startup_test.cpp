// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: steps run in order, a failing step stops the rest with one clear
// line, and the real program exits with status 1 before showing anything.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include "base/file_reading.h"
#include "nlp/model_manifest.h"
#include "startup.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {
// Tests start-up at three levels: startUp() with lambdas for steps, startUp() with the real
// loading and checking steps on a copy of the assets, and the built program as a child process.
// The last two work on an AssetCopy, which leaves out or replaces one file and decides which
// manifest lies beside it. Data tables give the expected text, compared whole at the first level,
// as a prefix at the second and as the end of standard error at the third. The source tree is only
// read; changes are made in temporary folders.
const fs::path kSource = penwick::testing::sourcePath();
// The order matters: the data tables and truncatedVocabulary() pick files by index. Models are 0
// and 1, vocabularies 2 and 3, emotion before sentiment in both pairs.
const char* kShippedFiles[] = {
    "assets/models/emotion_classification.tflite",
    "assets/models/sentiment_classification.tflite",
    "assets/models/emotion_classification.vocab.txt",
    "assets/models/sentiment_classification.vocab.txt",
};

// A copy of the shipped files under a fresh root, with one file left out or
// replaced, and a manifest: the shipped one, or one made for the copy (so the
// steps after the manifest meet the replaced file).
struct AssetCopy {
  penwick::testing::TempDir dir;
  fs::path root() const { return dir.path(); }
  enum class Manifest { OfTheCopy, Shipped };
  // `missing` must be spelled exactly as in kShippedFiles. Empty, it matches no entry, so all four
  // files are copied and `replacedBy` has no effect. Alone, it leaves that file out; with
  // `replacedBy`, the other file's content lands under the shipped name.
  AssetCopy(const QString& missing = {}, const QString& replacedBy = {}, Manifest manifest = Manifest::OfTheCopy) {
    fs::create_directories(root() / "assets/models");
    std::string lines;
    for (const char* file : kShippedFiles) {
      if (missing == file) {
        // copy_file throws if the source does not exist, so a wrong path ends the test here and
        // cannot pass for a file left out on purpose.
        if (!replacedBy.isEmpty()) fs::copy_file(replacedBy.toStdString(), root() / file);
      } else {
        fs::copy_file(kSource / file, root() / file);
      }
      // A replaced file is hashed as it now stands, so a manifest made for the copy agrees with
      // it. A file left out is hashed from the source tree instead: the manifest still lists all
      // four names, and the absence itself is what start-up has to report.
      const fs::path hashed = fs::exists(root() / file) ? root() / file : kSource / file;
      // One line per file: the digest, two spaces and the bare file name. The folder is dropped
      // because the manifest lies in the same folder as the files.
      lines += sha256Hex(readFile(hashed)) + "  " + fs::path(file).filename().string() + "\n";
    }
    // With the shipped manifest the lines gathered above go unused, and a replaced file no longer
    // matches its digest.
    if (manifest == Manifest::Shipped)
      fs::copy_file(kSource / "assets/models" / kModelManifest, root() / "assets/models" / kModelManifest);
    else
      dir.write(std::string("assets/models/") + kModelManifest, lines);
  }
};

// The first 100 lines of the shipped emotion vocabulary.
QString truncatedVocabulary() {
  // Static, because the path returned here goes into a data table and is read only later, when the
  // test function runs for that row.
  static penwick::testing::TempDir dir;
  const std::string whole = readFile(kSource / kShippedFiles[2]);
  std::size_t end = 0;
  // `end` is the position just after a line feed, where the next search begins: for "ab\ncd\n" it
  // is 3, then 6. After 100 rounds substr() keeps 100 lines with their final break. The vocabulary
  // must have at least 100 line feeds, since npos + 1 wraps round to 0.
  for (int i = 0; i < 100; ++i) end = whole.find('\n', end) + 1;
  return QString::fromStdString(dir.write("first100.vocab.txt", whole.substr(0, end)).string());
}
}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void stepsRunInOrderAndStopAtFirstFailure_data() {
    // `failing` names the step that throws, or is empty for none; `ran` includes the failing step
    // itself.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<QString>("message");
    QTest::newRow("all succeed") << "" << QStringList{"models", "vocabularies", "checks", "worker"} << "";
    QTest::newRow("models fail") << "models" << QStringList{"models"} << "cannot load model m: gone";
    QTest::newRow("vocabularies fail") << "vocabularies" << QStringList{"models", "vocabularies"}
                                       << "cannot load vocabulary v: gone";
    QTest::newRow("checks fail") << "checks" << QStringList{"models", "vocabularies", "checks"}
                                 << "model check failed for v: id 9 is outside the model's embedding table of 4 rows";
    // The worker's lambda throws only "no thread", so startUp() has to add the words before it.
    // The messages of the other three steps must come through unchanged.
    QTest::newRow("worker fails") << "worker" << QStringList{"models", "vocabularies", "checks", "worker"}
                                  << "cannot start the inference worker: no thread";
  }
  void stepsRunInOrderAndStopAtFirstFailure() {
    QFETCH(QString, failing);
    QFETCH(QStringList, ran);
    QFETCH(QString, message);
    QStringList log;
    StartupSteps steps;
    steps.loadModels = [&](const fs::path&) {
      // Each step logs its name before it may throw, which is why a failing step still appears in
      // `ran`.
      log << "models";
      if (failing == "models") throw std::runtime_error("cannot load model m: gone");
      return ModelAddresses{{"emotion", 1}, {"sentiment", 2}};
    };
    steps.loadVocabDicts = [&](const fs::path&) {
      log << "vocabularies";
      if (failing == "vocabularies") throw std::runtime_error("cannot load vocabulary v: gone");
      return VocabDicts{{"emotion", std::make_shared<const Vocab>()}, {"sentiment", std::make_shared<const Vocab>()}};
    };
    steps.checkModels = [&](const ModelAddresses&, const VocabDicts&) {
      log << "checks";
      if (failing == "checks")
        throw std::runtime_error("model check failed for v: id 9 is outside the model's embedding table of 4 rows");
    };
    // A null worker counts as success: the "all succeed" row returns one and expects no error.
    steps.startWorker = [&]() -> IsolateUtils* {
      log << "worker";
      if (failing == "worker") throw std::runtime_error("no thread");
      return nullptr;
    };
    QString error;
    StartupValues values;
    // The steps throw std::runtime_error but only StartupError is caught, so startUp() must turn
    // the one into the other. Anything else escapes and fails the test.
    try {
      values = startUp("/nowhere", steps);
    } catch (const StartupError& e) {
      error = e.what();
    }
    QCOMPARE(log, ran);
    QCOMPARE(error, message);
    if (failing.isEmpty()) {
      // The values must arrive complete and in the order the steps gave them, emotion first and
      // sentiment second.
      QCOMPARE(values.modelAddresses.size(), size_t(2));
      QCOMPARE(values.modelAddresses[0].first, std::string("emotion"));
      QCOMPARE(values.vocabDicts[1].first, std::string("sentiment"));
    }
  }

  void realStepsNameTheFile_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("replacedBy");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("shippedManifest");
    // Only the beginning of the message; the program's full line, with the reason and the advice,
    // is compared in programExitsWithOneLine().
    const QString differs = "model check failed for assets/models/emotion_classification.vocab.txt: it differs from "
                            "the shipped file";
    QTest::newRow("truncated vocabulary, shipped manifest") << kShippedFiles[2] << truncatedVocabulary() << differs
                                                            << true;
    QTest::newRow("vocabulary of the other model, shipped manifest")
        << kShippedFiles[2] << QString(PENWICK_SOURCE_DIR "/") + kShippedFiles[3] << differs << true;
    QTest::newRow("emotion model missing") << kShippedFiles[0] << ""
                                           << "cannot load model assets/models/emotion_classification.tflite: file not found" << false;
    QTest::newRow("sentiment model missing") << kShippedFiles[1] << ""
                                             << "cannot load model assets/models/sentiment_classification.tflite: file not found" << false;
    QTest::newRow("emotion vocabulary missing")
        << kShippedFiles[2] << "" << "cannot load vocabulary assets/models/emotion_classification.vocab.txt: file not found" << false;
    QTest::newRow("sentiment vocabulary missing")
        << kShippedFiles[3] << "" << "cannot load vocabulary assets/models/sentiment_classification.vocab.txt: file not found" << false;
    // The message stops after the colon because the rest is left open; the test compares only the
    // start.
    QTest::newRow("model that is not one")
        << kShippedFiles[1] << QString::fromStdString(penwick::testing::fixturePath("not_a_model.tflite").string())
        << "cannot load model assets/models/sentiment_classification.tflite: " << false;
    // The same replacement as in the second row, but the manifest is made for the copy, so the
    // digests agree. The model check has to notice the wrong vocabulary by its content.
    QTest::newRow("vocabulary of the other model")
        << kShippedFiles[2] << QString(PENWICK_SOURCE_DIR "/") + kShippedFiles[3]
        << "model check failed for assets/models/emotion_classification.vocab.txt: the vocabulary has no [PAD]" << false;
    // Only the emotion path gets other content, so both paths now hold the sentiment model. The
    // digests agree again, and the model check has to object.
    QTest::newRow("model files swapped")
        << kShippedFiles[0] << QString(PENWICK_SOURCE_DIR "/") + kShippedFiles[1]
        << "model check failed for assets/models/emotion_classification.tflite: " << false;
  }
  void realStepsNameTheFile() {
    QFETCH(QString, missing);
    QFETCH(QString, replacedBy);
    QFETCH(QString, message);
    QFETCH(bool, shippedManifest);
    AssetCopy assets(missing, replacedBy,
                     shippedManifest ? AssetCopy::Manifest::Shipped : AssetCopy::Manifest::OfTheCopy);
    StartupSteps steps = defaultStartupSteps();
    bool workerStarted = false;
    // Replaces only the last step; the others stay real. The flag shows whether start-up got past
    // a bad file.
    steps.startWorker = [&]() -> IsolateUtils* {
      workerStarted = true;
      return nullptr;
    };
    try {
      startUp(assets.root(), steps);
      QFAIL("start-up went on");
    } catch (const StartupError& e) {
      QVERIFY2(QString(e.what()).startsWith(message), e.what());
      QVERIFY(!QString(e.what()).contains('\n'));
      // The message names the file relative to the root, so the temporary folder must not show up
      // in it.
      QVERIFY(!QString(e.what()).contains(QString::fromStdString(assets.root().string())));
    }
    QVERIFY(!workerStarted);
  }

  // The program itself: one line on standard error, nothing on standard output,
  // status 1. It finds its files beside itself, so it runs from a copy.
  void programExitsWithOneLine_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("replacedBy");
    // The shipped manifest lists this file too, yet its absence must be reported as "file not
    // found" and not as a difference. The line feed belongs to the expected text, so nothing may
    // follow the line.
    QTest::newRow("sentiment model")
        << kShippedFiles[1] << "cannot load model assets/models/sentiment_classification.tflite: file not found\n" << "";
    QTest::newRow("sentiment vocabulary")
        << kShippedFiles[3] << "cannot load vocabulary assets/models/sentiment_classification.vocab.txt: file not found\n"
        << "";
    QTest::newRow("truncated emotion vocabulary")
        << kShippedFiles[2]
        << "model check failed for assets/models/emotion_classification.vocab.txt: it differs from the shipped file "
           "(SHA-256 does not match MANIFEST.sha256); reinstall Penwick\n"
        << truncatedVocabulary();
  }
  void programExitsWithOneLine() {
    QFETCH(QString, missing);
    QFETCH(QString, line);
    QFETCH(QString, replacedBy);
    AssetCopy assets(missing, replacedBy, AssetCopy::Manifest::Shipped);
    const fs::path program = assets.root() / "penwick";
    // The program has to lie beside the `assets` folder of the copy. copy_file carries the
    // permissions over as well, and without the execute bit the process could not start.
    fs::copy_file(fs::path(PENWICK_BINARY_DIR) / "penwick", program);
    QTemporaryDir data;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // An empty data folder keeps the run away from the user's own journal and makes the last check
    // below meaningful.
    env.insert("XDG_DATA_HOME", data.path());
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(program.string()), {});
    // Also false if the program could not be started at all, or is still running after 20 seconds.
    QVERIFY(process.waitForFinished(20000));
    // Checked first, because the exit code means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QByteArray err = process.readAllStandardError();
    // Qt may warn about the environment first; the last line is ours.
    QVERIFY2(err.endsWith(line.toUtf8()), err.constData());
    // No database is made: the store belongs to the window, which never came.
    // (The journal's folder is, for the lock that keeps one window per journal.)
    QVERIFY(!fs::exists(fs::path(data.path().toStdString()) / "penwick/Penwick.dev/default.sqlite"));
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
