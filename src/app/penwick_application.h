// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object. An error that escapes an event handler ends only the
// operation that met it: it is written to standard error and the window goes on.
#include <QApplication>

#include <functional>

namespace penwick {

class PenwickApplication : public QApplication {
  Q_OBJECT
 public:
  PenwickApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Writes `message` as one line to standard error and, when there is a screen
// to show it on, in an error dialog.
void reportStartupFailure(const QString& message);

// Under PENWICK_STARTUP_PROBE=1, writes "first-frame <CLOCK_MONOTONIC ns>" once
// the window's first frame is painted, then "rss-kb <resident KiB>" half a
// second after `loaded` says every note has been read, and quits. Used by the
// start-up benchmark only.
void installStartupProbe(QWidget* window, std::function<bool()> loaded);

}  // namespace penwick
