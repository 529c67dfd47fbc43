// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The automatic backup: once the store has opened, the day's copy of the
// journal is made on a worker thread (when there is none yet) and the last
// seven are kept, in the backups folder of the data folder.
#include <QObject>

namespace penwick {

class StoreScope;

class DailyBackup : public QObject {
  Q_OBJECT
 public:
  explicit DailyBackup(StoreScope* scope, QObject* parent = nullptr);

 signals:
  // The day's backup has been made or found present, or has failed (the
  // reason is on standard error).
  void done();

 private:
  void check();

  StoreScope* _scope;
  bool _started = false;
};

}  // namespace penwick
