// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli classify: one text through the same worker and makePrediction the
// notes page uses; stdout carries only the prediction line.
#include <QCoreApplication>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "base/clock_and_ids.h"
#include "base/diagnostics.h"
#include "commands.h"
#include "nlp/model_check.h"
#include "nlp/model_manifest.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "nlp/vocabulary.h"
#include "worker/isolate_utils.h"

namespace penwick::cli {

int classifyCommand(Args args) {
  ModelSource source = takeModelSource(args);
  if (!args.empty()) throw std::runtime_error("unexpected argument \"" + args.front() + "\"");

  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (!hasWords(text)) throw std::runtime_error("nothing to classify: standard input is empty or only white space");

  static int argc = 1;
  static char name[] = "penwick-cli";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  // The classifiers' own lines ("labelIndexes: ", and "texts: " with the text only when
  // PENWICK_DEBUG=1) go to stderr, which a desktop session's log may keep.
  setDiagnosticOutput(stderr);
  setTextDiagnostics(debugRequested());
  checkManifest(source.root, source.folder, source.shipped);
  ModelAddresses models = loadModels(source.root, source.folder);
  VocabDicts vocabs = loadVocabDicts(source.root, source.folder);
  checkModels(models, vocabs, source.folder);
  IsolateUtils worker;
  worker.start();

  Note note;
  note.uuid = randomString();
  note.text = std::move(text);
  int status = 1;
  makePrediction(
      note, models, vocabs, worker,
      [&](const Note&, const Dict&) {
        status = 0;
        app.quit();
      },
      [&](const Note&, const std::string&) { app.quit(); });
  app.exec();
  return status;
}

}  // namespace penwick::cli
