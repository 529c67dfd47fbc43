/*
 * Builds the heading font and the flat buttons of the header bars. Both button makers return a
 * widget owned by the given parent and leave the click to be connected by the caller. Colours and
 * hover, pressed and focus states come from style sheets, while sizes and fonts are set in code.
 */
#include "components/bar_style.h"

#include <QPushButton>
#include <QToolButton>

#include "components/common_ui.h"
#include "components/emotion_icon.h"

namespace penwick {

QFont barHeadingFont() {
  QFont font;
  font.setPixelSize(16);
  return font;
}

QToolButton* makeIconButton(char32_t glyph, const QString& accessibleName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  // The glyph is set as text in the icon font rather than as an icon, so the style sheet's colour
  // applies to it.
  button->setText(glyphText(glyph));
  button->setFont(iconFont(18));
  button->setAccessibleName(accessibleName);
  button->setToolTip(accessibleName);
  button->setAutoRaise(true);
  button->setFixedSize(36, 36);
  button->setCursor(Qt::PointingHandCursor);
  // The radius of 18 is half the fixed 36 pixel side, which makes the highlight a circle; change
  // both together.
  button->setStyleSheet(QStringLiteral(
      "QToolButton { color: white; border: none; border-radius: 18px; background: transparent; }"
      "QToolButton:hover { background: rgba(255,255,255,0.08); }"
      "QToolButton:pressed { background: rgba(255,255,255,0.16); }"
      "QToolButton:focus { background: rgba(255,255,255,0.12); }"));
  return button;
}

QPushButton* makeTextButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAccessibleName(text);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  QFont font;
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  button->setFont(font);
  // The highlights use the text colour at low opacity: 224, 251, 252 is #E0FBFC in decimal.
  button->setStyleSheet(QStringLiteral(
      "QPushButton { color: #E0FBFC; border: none; padding: 6px 12px; border-radius: 4px; background: transparent; }"
      "QPushButton:hover { background: rgba(224,251,252,0.08); }"
      "QPushButton:pressed { background: rgba(224,251,252,0.16); }"
      "QPushButton:focus { background: rgba(224,251,252,0.12); }"));
  return button;
}

}  // namespace penwick
