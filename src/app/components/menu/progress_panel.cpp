// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/progress_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "theme.h"

namespace penwick {

// Bar and status line both start hidden, so the panel shows nothing until start() or finish() is
// called.
ProgressPanel::ProgressPanel(const QString& barName, QWidget* parent) : QWidget(parent) {
  _bar = new QProgressBar(this);
  _bar->setObjectName("taskProgress");
  _bar->setAccessibleName(barName);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  _bar->hide();

  _status = new QLabel(this);
  _status->setObjectName("taskStatus");
  _status->setTextFormat(Qt::PlainText);  // paths and reasons are shown as written
  _status->setWordWrap(true);
  _status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _status->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_bar);
  layout->addWidget(_status);
}

// May be called again for a next stage of the same work: it rewinds the bar and clears the failure
// flag and colour that an earlier finish() may have left.
void ProgressPanel::start(const QString& what, int total) {
  _failed = false;
  // A range of 0 to 0 is how QProgressBar is told to show a busy bar without a percentage.
  _bar->setRange(0, total);
  _bar->setValue(0);
  _bar->show();
  _status->setStyleSheet({});
  _status->setText(what);
  _status->setAccessibleName(what);
  _status->show();
}

// With a total above 0, QProgressBar ignores values outside 0 to that total.
void ProgressPanel::setDone(int done) { _bar->setValue(done); }

void ProgressPanel::finish(const QString& message, bool failed) {
  _failed = failed;
  _bar->hide();
  // The empty sheet on success gives the label its inherited colour back.
  _status->setStyleSheet(failed ? QString("color: %1;").arg(color(colors::error).name()) : QString());
  _status->setText(message);
  _status->setAccessibleName(message);
  _status->show();
}

}  // namespace penwick
