// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/undo_notice.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "components/shell/bar_style.h"
#include "theme.h"

namespace penwick {

// Keeps one hidden notice that floats over its parent, outside any layout of the parent, which
// must not be null. Each showing replaces the text and the action and restarts the timer; timeout
// and the Undo button both end in dismiss, which drops the action. The event filter on the parent
// puts a visible notice back at the bottom centre after a resize.
UndoNotice::UndoNotice(QWidget* parent) : QWidget(parent), _timer(new QTimer(this)) {
  setAccessibleName(QStringLiteral("Notice"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 8, 4);
  row->setSpacing(16);
  _label = new QLabel(this);
  _label->setFont(sizedFont(fontSizes::barButton, std::nullopt, _label->font()));
  row->addWidget(_label);
  _undo = makeTextButton(QStringLiteral("Undo"), this);
  _undo->setAccessibleName(QStringLiteral("Undo"));
  _undo->setToolTip(QStringLiteral("Undo"));
  row->addWidget(_undo);
  _timer->setSingleShot(true);
  _timer->setInterval(kShowMs);
  connect(_timer, &QTimer::timeout, this, &UndoNotice::dismiss);
  connect(_undo, &QAbstractButton::clicked, this, [this] {
    // The action is taken out first because dismiss clears _onUndo. It runs last, so a notice it
    // shows in turn is not hidden again by this dismiss.
    auto undo = std::exchange(_onUndo, {});
    dismiss();
    if (undo) undo();
  });
  parent->installEventFilter(this);
  hide();
}

void UndoNotice::showNotice(const QString& text, std::function<void()> onUndo) {
  _label->setText(text);
  _onUndo = std::move(onUndo);
  adjustSize();
  place();
  show();
  raise();
  _timer->start();
}

void UndoNotice::dismiss() {
  _timer->stop();
  _onUndo = {};
  // Focus has to move before hide(), since Qt hands it to another widget as soon as the focused
  // one disappears.
  const bool hadFocus = isAncestorOf(QApplication::focusWidget());
  if (hadFocus && _focusReturn) _focusReturn->setFocus(Qt::OtherFocusReason);
  hide();
}

void UndoNotice::place() {
  QWidget* p = parentWidget();
  QSize size = sizeHint().boundedTo(p->size());
  resize(size);
  move((p->width() - size.width()) / 2, p->height() - size.height() - 16);
}

bool UndoNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

void UndoNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(color(colors::border));
  p.setBrush(color(colors::panel));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace penwick
