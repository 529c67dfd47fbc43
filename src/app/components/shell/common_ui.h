// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The icon font and small pieces shared by every page of the window.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

#include "theme.h"

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace penwick {

// The icon font at `pixelSize`. The font file is registered on first use; when it
// is missing a line goes to standard error and glyphs show as empty boxes.
QFont iconFont(int pixelSize);
// Draws one glyph centred in `rect`, turned clockwise by `rotation` degrees.
void paintGlyph(QPainter& painter, const QRectF& rect, char32_t codepoint, const QColor& color,
                int pixelSize, qreal rotation = 0);
// A square icon of `size` logical pixels holding one glyph.
QIcon glyphIcon(char32_t codepoint, const QColor& color, int size, qreal rotation = 0);

// White, size 46, extra bold: page-sized messages such as "Not found page".
QFont headlineFont();
void applyHeadlineStyle(QLabel* label);

// A horizontal rule, 1 logical pixel high, white at 30 % opacity.
QWidget* makeDivider(QWidget* parent = nullptr);

// Moves the keyboard focus to the next (or previous) control inside `area`,
// round from its last to its first, so Tab never leaves a page or drawer
// that covers the rest of the window. False when `area` holds none.
bool focusWithin(QWidget* area, bool next);

}  // namespace penwick
