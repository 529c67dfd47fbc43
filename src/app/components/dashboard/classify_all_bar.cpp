// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/dashboard/classify_all_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace penwick {

namespace {
// The locale is fixed, so 1234 reads "1,234" whatever the system's settings, in keeping with the
// English text around it.
QString count(int n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }
}  // namespace

ClassifyAllBar::ClassifyAllBar(QWidget* parent) : QWidget(parent) {
  setObjectName("classifyAll");
  _start = new QPushButton(this);
  _status = new QLabel(this);
  _status->setTextFormat(Qt::PlainText);
  _bar = new QProgressBar(this);
  _bar->setAccessibleName("Classify all progress");
  _bar->setTextVisible(false);
  _bar->setFixedHeight(12);
  _cancel = new QPushButton("Cancel", this);
  _cancel->setAccessibleName("Cancel");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(_start);
  row->addWidget(_status);
  row->addWidget(_bar, 1);
  row->addWidget(_cancel);
  row->addStretch(0);
  connect(_start, &QPushButton::clicked, this, [this] {
    // Calls a copy, because the callback may lead to setInputs(), which replaces _inputs while the
    // function is still running. An empty callback makes the click do nothing.
    if (auto start = _inputs.onStart) start();
  });
  connect(_cancel, &QPushButton::clicked, this, [this] {
    if (auto cancel = _inputs.onCancel) cancel();
  });
  // Default inputs have no notes and no run, so the bar starts hidden with its texts already set.
  setInputs({});
}

void ClassifyAllBar::setInputs(ClassifyAllInputs inputs) {
  _inputs = std::move(inputs);
  const auto& progress = _inputs.progress;
  const bool running = progress.running;
  const int left = _inputs.unclassified;
  _start->setText(QString("Classify all %1 unclassified %2").arg(count(left), left == 1 ? "note" : "notes"));
  _start->setAccessibleName(_start->text());
  const QString status = QString("Classified %1 of %2").arg(count(progress.done), count(progress.total));
  _status->setText(status);
  _status->setAccessibleName(status);
  // Qt shows a range of 0 to 0 as an endless busy bar; with a total of 0 this gives 0 to 1, an
  // empty bar.
  _bar->setRange(0, std::max(1, progress.total));
  _bar->setValue(progress.done);
  _needed = running || left > 0;
  // A focused button that goes away hands the focus to the one taking its
  // place, or to the page when the bar goes; Qt would pass it to the next
  // control on the page, and the page would scroll there.
  const bool offer = !running && left > 0;
  // Has to come before the setVisible() calls below, while the focused button still holds the
  // focus. The next widget is shown first, since a hidden one cannot take the focus at once.
  if (isAncestorOf(QApplication::focusWidget())) {
    QWidget* next = !_needed ? parentWidget() : running ? static_cast<QWidget*>(_cancel) : _start;
    if (next) {
      next->setVisible(true);
      next->setFocus();
    }
  }
  _status->setVisible(running);
  _bar->setVisible(running);
  _cancel->setVisible(running);
  _start->setVisible(offer);
  // The bar stays during a run even when no unclassified note is left.
  setVisible(_needed);
}

}  // namespace penwick
