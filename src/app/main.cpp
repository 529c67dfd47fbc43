// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: toolkit, models, vocabularies and worker, then the window; for a
// journal with a passphrase, the lock page while they start.
#include <memory>
#include <thread>

#include "base/diagnostics.h"
#include "base/paths.h"
#include "command_line.h"
#include "daily_backup.h"
#include "nlp/utils.h"
#include "penwick.h"
#include "app.h"
#include "penwick_application.h"
#include "provider/journal_passphrase.h"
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

  bool locked = false;
  try {
    locked = penwick::journalLock(penwick::dataDir() / "default.sqlite") == penwick::JournalLock::Locked;
  } catch (const std::exception&) {
    // No data folder, or a damaged lock: the store says so in the window.
  }

  int status = 0;
  {
    // The store is made by the first page that looks it up.
    penwick::StoreScope scope;
    std::unique_ptr<penwick::Penwick> root;
    std::unique_ptr<penwick::DailyBackup> dailyBackup;
    std::thread starting;
    if (!locked) {
      penwick::StartupValues values;
      try {
        values = penwick::startUp(penwick::assetRoot());
      } catch (const penwick::StartupError& error) {
        penwick::reportStartupFailure(QString::fromStdString(error.what()));
        return 1;
      }
      root = std::make_unique<penwick::Penwick>(std::move(values), &scope);
      dailyBackup = std::make_unique<penwick::DailyBackup>(&scope);
    } else {
      // The lock page shows while the models and the worker start.
      root = std::make_unique<penwick::Penwick>(&scope);
      QObject::connect(root.get(), &penwick::Penwick::unlocked, [&dailyBackup, &scope] {
        if (!dailyBackup) dailyBackup = std::make_unique<penwick::DailyBackup>(&scope);
      });
      starting = std::thread([window = root.get()] {
        try {
          auto values = std::make_shared<penwick::StartupValues>(penwick::startUp(penwick::assetRoot()));
          QMetaObject::invokeMethod(
              qApp, [window, values] { window->setStartupValues(*values); }, Qt::QueuedConnection);
        } catch (const penwick::StartupError& error) {
          const QString message = QString::fromStdString(error.what());
          QMetaObject::invokeMethod(
              qApp,
              [message] {
                penwick::reportStartupFailure(message);
                qApp->exit(1);
              },
              Qt::QueuedConnection);
        }
      });
    }
    penwick::installStartupProbe(root.get(), [&scope] { return scope.hasStore() && !scope.read().isLoading(); });
    QObject::connect(&quitSignals, &penwick::QuitSignals::received, root.get(), &penwick::Penwick::endForSignal);
    // Text kept when the program last had to end goes back once the journal can be read.
    std::unique_ptr<penwick::RecoveredTextRestorer> restorer;
    auto restore = [&restorer, &scope, window = root.get()] {
      if (!restorer && window->app())
        restorer = std::make_unique<penwick::RecoveredTextRestorer>(&scope, window->app()->homeScreen());
    };
    restore();
    QObject::connect(root.get(), &penwick::Penwick::unlocked, restore);
    root->show();
    if (instance) instance->serve(root.get());
    status = app.exec();
    if (starting.joinable()) starting.join();
  }
  // Every connection is closed: the keys go.
  penwick::forgetJournalKeys();
  return status;
}
