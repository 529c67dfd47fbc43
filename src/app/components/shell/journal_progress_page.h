// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// In place of the pages while the journal is written anew (a passphrase set
// or removed): what is being done, and how far it has come.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace penwick {

class JournalProgressPage : public QWidget {
  Q_OBJECT
 public:
  explicit JournalProgressPage(const QString& doing, QWidget* parent = nullptr);
  // From 0 to 1.
  void setProgress(double done);
  QProgressBar* bar() const { return _bar; }

 private:
  QProgressBar* _bar;
};

}  // namespace penwick
