// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a long piece of work goes: a bar, then one line saying what came of it.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace penwick {

class ProgressPanel : public QWidget {
  Q_OBJECT
 public:
  // `barName` is the bar's accessible name ("Export progress").
  explicit ProgressPanel(const QString& barName, QWidget* parent = nullptr);

  // Shows the bar and `what`; with total 0 the bar only says that work goes on.
  void start(const QString& what, int total = 0);
  void setDone(int done);
  // Hides the bar and shows the outcome; a failure in the error colour.
  void finish(const QString& message, bool failed = false);

  QProgressBar* bar() const { return _bar; }
  QLabel* status() const { return _status; }
  bool failed() const { return _failed; }

 private:
  QProgressBar* _bar;
  QLabel* _status;
  bool _failed = false;
};

}  // namespace penwick
