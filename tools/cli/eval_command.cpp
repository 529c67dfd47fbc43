// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli eval: accuracy of one classifier on a file of LABEL<TAB>TEXT lines,
// through the same classify code the worker runs.
#include <cstdio>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>

#include "base/diagnostics.h"
#include "base/file_reading.h"
#include "commands.h"
#include "nlp/emotion.h"
#include "nlp/model_check.h"
#include "nlp/model_manifest.h"
#include "nlp/sentiment.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "nlp/vocabulary.h"

namespace penwick::cli {

namespace {

struct Example {
  std::string label, text;
};

// Parses the whole file before evalCommand loads a model, so a bad line ends the run with its file
// and line number instead of after part of the scoring. Labels must match an entry of labels
// exactly, case included. An empty result is refused, so the caller's accuracy always has a
// denominator of at least 1.
std::vector<Example> readExamples(const std::string& file, const std::vector<std::string>& labels) {
  const std::string data = readFile(file);
  std::vector<Example> examples;
  std::size_t lineNo = 0;
  for (std::size_t pos = 0; pos < data.size();) {
    std::size_t end = data.find('\n', pos);
    // A last line without a newline still counts: end becomes data.size(), pos then lands one past
    // it, and the loop stops.
    if (end == std::string::npos) end = data.size();
    std::string_view line(data.data() + pos, end - pos);
    pos = end + 1;
    // Counted before blank lines are skipped, so the number in an error matches what an editor
    // shows.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Only the first tab separates. In a line of A, tab, B, tab, C the label is A and the text
    // keeps B, the tab and C.
    std::size_t tab = line.find('\t');
    auto where = [&] { return file + ":" + std::to_string(lineNo) + ": "; };
    if (tab == std::string_view::npos) throw std::runtime_error(where() + "expected LABEL<TAB>TEXT");
    Example ex{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    if (std::find(labels.begin(), labels.end(), ex.label) == labels.end())
      throw std::runtime_error(where() + "unknown label \"" + ex.label + "\"");
    examples.push_back(std::move(ex));
  }
  if (examples.empty()) throw std::runtime_error(file + ": no examples");
  return examples;
}

double ratio(long num, long den) { return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den); }

}  // namespace

int evalCommand(Args args) {
  ModelSource source = takeModelSource(args);
  if (args.size() != 2 || (args[0] != "emotion" && args[0] != "sentiment"))
    throw std::runtime_error("usage: eval emotion|sentiment FILE [--models DIR]");
  const std::string& kind = args[0];
  const bool isEmotion = kind == "emotion";
  const std::vector<std::string>& labels = isEmotion ? emotion::labels() : sentiment::labels();

  std::vector<Example> examples = readExamples(args[1], labels);
  checkManifest(source.root, source.folder, source.shipped);
  TfliteModel& model = TfliteModel::fromAddress(loadModelFor(kind, source.root, source.folder));
  VocabPtr vocab = loadVocabFor(kind, source.root, source.folder);
  checkModel(kind, model, *vocab, source.folder);

  setDiagnosticOutput(nullptr);
  std::map<std::string, long> truePos, predicted, actual;
  long correct = 0;
  for (const Example& ex : examples) {
    Dict result = isEmotion ? emotion::classify(model, ex.text, *vocab) : sentiment::classify(model, ex.text, *vocab);
    // A reference into result, valid for this pass only. The classifier must have stored "label"
    // as a string, or std::get throws.
    const std::string& guess = std::get<std::string>(*find(result, "label"));
    ++predicted[guess];
    ++actual[ex.label];
    if (guess == ex.label) {
      ++truePos[guess];
      ++correct;
    }
  }

  // Macro F1 over the labels that occur in the file or in the predictions.
  double f1Sum = 0;
  int f1Count = 0;
  for (const std::string& label : labels) {
    // A label that was predicted but never occurs in the file stays in: its recall and F1 are 0,
    // which pulls the macro average down.
    if (!actual[label] && !predicted[label]) continue;
    // With 3 right out of 5 predicted and 4 actual, precision is 0.6, recall 0.75 and F1 0.9 /
    // 1.35 = 0.6667.
    double precision = ratio(truePos[label], predicted[label]);
    double recall = ratio(truePos[label], actual[label]);
    // Both are 0 when no guess for this label was right; without the test the division would give
    // NaN and spoil f1Sum.
    double f1 = precision + recall == 0 ? 0.0 : 2 * precision * recall / (precision + recall);
    f1Sum += f1;
    ++f1Count;
    std::printf("%s precision=%.4f recall=%.4f f1=%.4f support=%ld\n", label.c_str(), precision, recall, f1,
                actual[label]);
  }
  // Macro F1 weighs labels equally whatever their support: F1 values of 1.0 and 0.5 average to
  // 0.75 even if one label has a hundred times the examples.
  std::printf("accuracy=%.4f macro_f1=%.4f n=%zu\n", ratio(correct, static_cast<long>(examples.size())),
              f1Count ? f1Sum / f1Count : 0.0, examples.size());
  return 0;
}

}  // namespace penwick::cli
