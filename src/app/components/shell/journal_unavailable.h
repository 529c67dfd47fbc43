// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shown in place of a page while the journal cannot be opened: why, in plain
// words, and a way to try again. Nothing of an empty journal is shown meanwhile.
#include <QWidget>

class QLabel;
class QPushButton;

namespace penwick {

class JournalUnavailable : public QWidget {
  Q_OBJECT
 public:
  // `reason` in a user's words ("the journal file is damaged"); `detail` is
  // the system's own message, shown smaller for a report.
  JournalUnavailable(const QString& reason, const QString& detail, QWidget* parent = nullptr);

  QLabel* reasonLabel() const { return _reason; }
  QPushButton* retryButton() const { return _retry; }

 signals:
  void retryRequested();

 private:
  QLabel* _reason;
  QPushButton* _retry;
};

}  // namespace penwick
