// SPDX-License-Identifier: GPL-3.0-or-later
#include "daily_backup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cstdio>
#include <exception>

#include "provider/journal_backup.h"
#include "store_scope.h"

namespace penwick {

DailyBackup::DailyBackup(StoreScope* scope, QObject* parent) : QObject(parent), _scope(scope) {
  // Waiting for the store keeps the copy from racing its first opening.
  _scope->watch(this, [this] { check(); });
}

void DailyBackup::check() {
  NotesProvider& store = _scope->read();
  // The scope may call this more than once; _started limits each object to one backup.
  if (_started || !store.isOpen()) return;
  _started = true;
  // The path is taken here, so the worker gets a value and does not touch the store.
  const auto database = store.databasePath();
  QPointer<DailyBackup> self(this);
  QThreadPool::globalInstance()->start([self, database] {
    try {
      dailyBackup(database, backupDir(database.parent_path()), localToday());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "daily backup failed: %s\n", e.what());
    }
    // The signal is sent from the application's thread, and self is tested there too, since the
    // object may have been deleted while the copy was made.
    QMetaObject::invokeMethod(
        qApp, [self] { if (self) emit self->done(); }, Qt::QueuedConnection);
  });
}

}  // namespace penwick
