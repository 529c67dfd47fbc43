#pragma once
// Shared look of the notes workspace's header bars and their buttons.
#include <QFont>
#include <QString>

class QToolButton;
class QPushButton;
class QWidget;

namespace penwick {

// Heading of a 40 px header bar: size 16.
QFont barHeadingFont();
// A flat icon button drawing one Font Awesome glyph in white; the accessible
// name doubles as its tooltip.
QToolButton* makeIconButton(char32_t glyph, const QString& accessibleName, QWidget* parent);
// A flat text button for a header bar.
QPushButton* makeTextButton(const QString& text, QWidget* parent);

}  // namespace penwick
