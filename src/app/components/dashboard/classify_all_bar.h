// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dashboard's offer to classify every note without a prediction, and the
// run's count, progress bar and Cancel while it goes on.
#include <QWidget>

#include <functional>

#include "worker/batch_classifier.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace penwick {

struct ClassifyAllInputs {
  int unclassified = 0;
  BatchClassifier::Progress progress;
  std::function<void()> onStart;
  std::function<void()> onCancel;
};

class ClassifyAllBar : public QWidget {
  Q_OBJECT
 public:
  explicit ClassifyAllBar(QWidget* parent = nullptr);
  void setInputs(ClassifyAllInputs inputs);
  // Nothing to offer and nothing running: the bar takes no room.
  bool isNeeded() const { return _needed; }
  // Shows a run going on.
  bool isRunning() const { return _inputs.progress.running; }

  QPushButton* startButton() const { return _start; }
  QPushButton* cancelButton() const { return _cancel; }
  QProgressBar* progressBar() const { return _bar; }
  QLabel* status() const { return _status; }

 private:
  ClassifyAllInputs _inputs;
  QPushButton* _start;
  QLabel* _status;
  QProgressBar* _bar;
  QPushButton* _cancel;
  bool _needed = false;
};

}  // namespace penwick
