// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM (a logout, systemctl stop), SIGINT and SIGHUP end the program as
// Ctrl+Q does. The handler only writes the signal's number to a socket pair;
// the event loop reads it and does the work, where anything may be done.
#include <QObject>

class QSocketNotifier;

namespace penwick {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; one instance at a time.
  explicit QuitSignals(QObject* parent = nullptr);
  // Puts the default handlers back.
  ~QuitSignals() override;

 signals:
  void received(int signal);

 private:
  QSocketNotifier* _notifier;
};

}  // namespace penwick
