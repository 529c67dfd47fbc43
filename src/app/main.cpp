// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: toolkit, models, vocabularies and worker, then the window.
#include <memory>

#include "base/diagnostics.h"
#include "base/paths.h"
#include "command_line.h"
#include "daily_backup.h"
#include "nlp/utils.h"
#include "penwick.h"
#include "app.h"
#include "penwick_application.h"
#include "quit_signals.h"
#include "recovered_text_restorer.h"
#include "single_instance.h"
#include "spell/spell_checker.h"
#include "startup.h"
#include "store_scope.h"

int main(int argc, char** argv) {
  penwick::dropRelativeXdgDirs();
  if (auto status = penwick::answerCommandLine(argc, argv)) return *status;
  penwick::PenwickApplication app(argc, argv);
  // From here a logout's SIGTERM waits for the event loop instead of ending
  // the program under typed text.
  penwick::QuitSignals quitSignals;
  // One window per journal: a second start raises the first and ends.
  std::unique_ptr<penwick::SingleInstance> instance;
  try {
    // The lock lives beside the journal: its folder is made first.
    instance = std::make_unique<penwick::SingleInstance>(penwick::getAppSupportDir() / "default.sqlite");
  } catch (const std::exception&) {
    // No data folder can be named; start-up says why in the window.
  }
  if (instance) {
    switch (instance->claim()) {
      case penwick::SingleInstance::Outcome::First:
        break;
      case penwick::SingleInstance::Outcome::HandedOver:
        return 0;
      case penwick::SingleInstance::Outcome::AlreadyRunning:
        penwick::reportStartupFailure("Penwick is already running with this journal.");
        return 0;
    }
  }
  penwick::SpellChecker::prepareForUser();  // the dictionary loads beside start-up
  // A program started from a desktop menu has its output collected by the
  // system log: the diary's text reaches it only when asked for.
  penwick::setTextDiagnostics(penwick::debugRequested());

  penwick::StartupValues values;
  try {
    values = penwick::startUp(penwick::assetRoot());
  } catch (const penwick::StartupError& error) {
    penwick::reportStartupFailure(QString::fromStdString(error.what()));
    return 1;
  }

  // The store is made by the first page that looks it up.
  penwick::StoreScope scope;
  penwick::Penwick root(std::move(values), &scope);
  penwick::DailyBackup dailyBackup(&scope);
  penwick::installStartupProbe(&root);
  QObject::connect(&quitSignals, &penwick::QuitSignals::received, &root, &penwick::Penwick::endForSignal);
  penwick::RecoveredTextRestorer restorer(&scope, root.app()->homeScreen());
  root.show();
  if (instance) instance->serve(&root);
  return app.exec();
}
