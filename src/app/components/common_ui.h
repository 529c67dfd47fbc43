#pragma once
// Colours, fonts and small pieces shared by every page of the window.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace penwick {

namespace colors {
inline constexpr QRgb background = 0xFF253237;  // window, sidebar, narrow header
inline constexpr QRgb panel = 0xFF314249;       // lighter panels and cards
inline constexpr QRgb border = 0xFF334349;      // list borders
inline constexpr QRgb primary = 0xFFE0FBFC;
inline constexpr QRgb text = 0xFFFFFFFF;
inline constexpr QRgb spellingMark = 0xFFFF6B6B;  // wavy line under misspelt words
}  // namespace colors

// Frames and highlights of controls that act on the page.
inline constexpr QRgb actionColor = colors::background;

// Font Awesome solid glyphs used across the window.
namespace glyphs {
inline constexpr char32_t house = 0xF015;
inline constexpr char32_t book = 0xF02D;
inline constexpr char32_t arrowsOpposed = 0xF0EC;  // drawn turned by 90° for up/down
inline constexpr char32_t arrowLeft = 0xF060;
inline constexpr char32_t arrowRight = 0xF061;
inline constexpr char32_t bars = 0xF0C9;
}  // namespace glyphs

// The window's palette: dark background, lighter panels, white text.
QPalette penwickPalette();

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

}  // namespace penwick
