// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/bar_style.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>

#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"

namespace penwick {

namespace {
// Builds header bar buttons and headings that share one height and one palette. Event handlers
// only record hover and keyboard focus and ask for a repaint; the paint handler turns those flags,
// with the pressed and checked states, into one shade behind the text. Icons are text too, a
// single glyph in the icon font, so both kinds go through the same drawing code.
constexpr int kIconBox = 36;
}  // namespace

BarButton::BarButton(Kind kind, const QString& text, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), _kind(kind) {
  setText(text);
  setAccessibleName(accessibleName);
  setToolTip(accessibleName);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the button but a click does not focus it, so the keyboard stays with the widget
  // that had it.
  setFocusPolicy(Qt::TabFocus);
  if (kind == Icon) {
    setFont(iconFont(fontSizes::barIcon));
    setFixedSize(kIconBox, kIconBox);
  } else {
    setFont(sizedFont(fontSizes::barButton, QFont::Medium));
    setFixedHeight(kIconBox);
  }
}

QSize BarButton::sizeHint() const {
  if (_kind == Icon) return {kIconBox, kIconBox};
  // The text is drawn centred, so the extra 24 leaves 12 pixels on each side.
  return {fontMetrics().horizontalAdvance(text()) + 24, kIconBox};
}

void BarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = color(_kind == Icon ? colors::text : colors::primary);
  // A toggle that is on keeps a light shade, so the user sees it is on.
  int shade = isDown() ? 40 : _keyboardFocus ? 30 : _hovered ? 20 : isChecked() ? 24 : 0;
  // The shade is an alpha out of 255, and the first state that holds decides it: a pressed button
  // with keyboard focus gets 40, not 30. Zero skips the fill.
  if (shade) {
    QColor fill = ink;
    fill.setAlpha(shade);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (_kind == Icon) p.drawEllipse(rect());
    else p.drawRoundedRect(rect(), 4, 4);
  }
  // The fill leaves the painter without a pen, so one must be set again here or the text would not
  // show.
  p.setPen(isEnabled() ? ink : color(colors::disabledButton));
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

void BarButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void BarButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void BarButton::focusInEvent(QFocusEvent* event) {
  // Only keyboard focus is shown; a click does not leave a ring behind.
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QAbstractButton::focusInEvent(event);
}

void BarButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  update();
  QAbstractButton::focusOutEvent(event);
}

QFont barHeadingFont() {
  return sizedFont(fontSizes::barHeading);
}

void styleBarHeading(QLabel* label) {
  label->setFont(barHeadingFont());
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color(colors::text));
  label->setPalette(pal);
}

BarButton* makeIconButton(char32_t glyph, const QString& accessibleName, QWidget* parent) {
  return new BarButton(BarButton::Icon, glyphText(glyph), accessibleName, parent);
}

BarButton* makeTextButton(const QString& text, QWidget* parent) {
  return new BarButton(BarButton::Text, text, text, parent);
}

}  // namespace penwick
