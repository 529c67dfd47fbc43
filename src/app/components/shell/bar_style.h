// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared look of the notes workspace's header bars and their buttons.
#include <QAbstractButton>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace penwick {

// A flat button for a header bar, painted by hand: one Font Awesome glyph or a
// short text, with a soft shade when hovered, pressed or focused by keyboard.
class BarButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum Kind { Icon, Text };
  BarButton(Kind kind, const QString& text, const QString& accessibleName, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  Kind _kind;
  bool _hovered = false;
  bool _keyboardFocus = false;
};

// Heading of a 40 px header bar: size 16, white.
QFont barHeadingFont();
void styleBarHeading(QLabel* label);
// An icon button drawing one glyph in white; the accessible name doubles as its tooltip.
BarButton* makeIconButton(char32_t glyph, const QString& accessibleName, QWidget* parent);
// A text button for a header bar.
BarButton* makeTextButton(const QString& text, QWidget* parent);

}  // namespace penwick
