// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli classify: one text through the same worker and makePrediction the
// notes page uses; stdout carries only the prediction line. With --all, every
// unclassified note of the journal, as the dashboard's "Classify all" does.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "progress_line.h"
#include "provider/note_search.h"
#include "provider/notes_provider.h"
#include "provider/sqlite_db.h"
#include "secret_input.h"
#include "worker/batch_classifier.h"
#include "worker/isolate_utils.h"

namespace penwick::cli {

namespace {

int signalPipe[2] = {-1, -1};

// Ctrl+C (or a TERM) only asks the run to stop; a second one ends the process at once.
void onStopSignal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  (void)!::write(signalPipe[1], &byte, 1);
  ::signal(sig, SIG_DFL);
  errno = saved;
}

int appArgc = 1;
char appName[] = "penwick-cli";
char* appArgv[] = {appName, nullptr};

// Every note with words and no prediction, on every core as the
// dashboard's run goes, each answer stored as it comes.
int classifyAll(Args& args, const ModelSource& source) {
  unlockUsersJournal(args);
  if (!args.empty()) throw std::runtime_error("unexpected argument \"" + args.front() + "\"");
  QCoreApplication app(appArgc, appArgv);
  setDiagnosticOutput(stderr);
  setTextDiagnostics(debugRequested());
  ModelAddresses models = loadModels(source.root, source.folder);
  VocabDicts vocabs = loadVocabDicts(source.root, source.folder);
  checkModels(models, vocabs, source.folder);

  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) return 1;  // the store has said why on standard error
  // Waits for the window's saves, and lets them in between its own.
  store.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
  NoteFilter unclassified;
  unclassified.unclassified = true;
  std::vector<std::string> uuids;
  for (const NoteSummary& note : store.rows(unclassified)) uuids.push_back(note.uuid);

  IsolateUtils worker;
  worker.start();
  int stored = 0;
  BatchClassifier batch(
      worker, models, vocabs,
      [&](const Note& sent, const Dict& result) {
        if (!store.summary(sent.uuid)) return;  // deleted meanwhile: stays deleted
        store.updateNote(sent, result);
        ++stored;
      },
      [&](const std::string& uuid) { return store.find(uuid); });
  ProgressLine progress(static_cast<std::int64_t>(uuids.size()), "notes classified");

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot watch for Ctrl+C");
  bool stopped = false;
  QSocketNotifier stopping(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stopping, &QSocketNotifier::activated, &app, [&] {
    char byte;
    while (::read(signalPipe[0], &byte, 1) > 0) {
    }
    stopped = true;
    batch.cancel();  // the answers on their way are still stored
  });
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  batch.addListener([&] {
    progress.update(batch.progress().done);
    if (!batch.progress().running) app.quit();
  });
  batch.start(uuids);
  if (batch.progress().running) app.exec();
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  progress.finish(batch.progress().done);

  const int skipped = batch.progress().done - stored;
  std::printf("Classified %d %s", stored, stored == 1 ? "note" : "notes");
  if (skipped) std::printf(" (%d could not be)", skipped);
  if (stopped) std::printf("; stopped before %zu more", uuids.size() - static_cast<std::size_t>(batch.progress().done));
  std::printf("\n");
  if (stopped) return 130;
  return skipped ? 1 : 0;
}

}  // namespace

int classifyCommand(Args args) {
  ModelSource source = takeModelSource(args);
  if (auto all = std::find(args.begin(), args.end(), "--all"); all != args.end()) {
    args.erase(all);
    return classifyAll(args, source);
  }
  if (!args.empty()) throw std::runtime_error("unexpected argument \"" + args.front() + "\"");

  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (!hasWords(text)) throw std::runtime_error("nothing to classify: standard input is empty or only white space");

  QCoreApplication app(appArgc, appArgv);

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
