// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's look in one place: every colour by its role, the emotion
// colours and glyphs, the icon glyphs and the font sizes. No other file of the
// window names a colour value or a pixel size of text.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRgb>

#include <iterator>
#include <optional>

#include "models/labels.h"

namespace penwick {

// Colours are 0xAARRGGBB; take them with color() so the alpha is kept.
namespace colors {
inline constexpr QRgb background = 0xFF253237;  // window, sidebar, narrow header, full-window pages
inline constexpr QRgb panel = 0xFF314249;       // lighter panels: bars, cards, the open note's row
inline constexpr QRgb border = 0xFF334349;      // list borders and the lines between rows
inline constexpr QRgb primary = 0xFFE0FBFC;     // accent: text buttons, selection, focus, progress
inline constexpr QRgb action = background;      // frames and highlights of controls that act on the page
inline constexpr QRgb text = 0xFFFFFFFF;
inline constexpr QRgb secondaryText = 0x99FFFFFF;    // rows not open, quiet page messages
inline constexpr QRgb placeholderText = 0x80FFFFFF;
inline constexpr QRgb disabledText = 0x6EFFFFFF;
inline constexpr QRgb disabledButton = 0x5AFFFFFF;   // text and glyphs of bar buttons that cannot act
inline constexpr QRgb divider = 0x4DFFFFFF;
inline constexpr QRgb keyboardRow = 0x0EFFFFFF;      // the row under the keyboard, kept discreet
inline constexpr QRgb error = 0xFFFF8A80;            // a light red that reads well on the background
inline constexpr QRgb notice = 0xFF5D4037;           // behind "Not saved yet": needs attention, is no failure yet
inline constexpr QRgb searchMatch = 0x59E0FBFC;     // behind the words a search matched in a row
inline constexpr QRgb spellingMark = 0xFFFF6B6B;     // the wavy line under misspelt words
inline constexpr QRgb shadow = 0xFF000000;
inline constexpr QRgb cardShadow = 0x16000000;       // one of the layers under a dashboard tile
inline constexpr QRgb railShadow = 0x12000000;       // the sidebar's edge
inline constexpr QRgb drawerShadow = 0x5A000000;     // fades to transparent away from the drawer
inline constexpr QRgb scrimOpen = 0x8A000000;        // over the page while the drawer is open
inline constexpr QRgb scrimClosing = 0x3C000000;
// Material palette accents, one for each emotion in the order of kEmotionLabels.
inline constexpr QRgb emotion[] = {0xFF448AFF, 0xFFFFFF00, 0xFFFF9800, 0xFFFF5252, 0xFFE040FB, 0xFFB2FF59};
inline constexpr QRgb noEmotion = 0xFF9E9E9E;
inline constexpr QRgb chartGrid = 0x1FFFFFFF;   // the count scale's lines behind the bars
inline constexpr QRgb chartHover = 0x14FFFFFF;  // behind the bar whose values are shown
static_assert(std::size(emotion) == kEmotionCount);
}  // namespace colors

inline QColor color(QRgb rgba) { return QColor::fromRgba(rgba); }

// Font Awesome solid code points used across the window.
namespace glyphs {
inline constexpr char32_t kHouse = 0xF015;
inline constexpr char32_t kBook = 0xF02D;
inline constexpr char32_t kArrowsOpposed = 0xF0EC;  // drawn turned by 90° for up/down
inline constexpr char32_t kArrowLeft = 0xF060;
inline constexpr char32_t kArrowRight = 0xF061;
inline constexpr char32_t kBars = 0xF0C9;
inline constexpr char32_t kPlus = 0x002B;
inline constexpr char32_t kXmark = 0xF00D;
inline constexpr char32_t kBrain = 0xF5DC;  // a note without an emotion, and the Classify button
inline constexpr char32_t kTrash = 0xF2ED;
inline constexpr char32_t kFilter = 0xF0B0;
inline constexpr char32_t kLock = 0xF023;
inline constexpr char32_t kCalendar = 0xF073;  // calendar-days
// One for each emotion in the order of kEmotionLabels.
inline constexpr char32_t kSadCry = 0xF5B3;
inline constexpr char32_t kGrin = 0xF580;
inline constexpr char32_t kGrinHearts = 0xF584;
inline constexpr char32_t kAngry = 0xF556;
inline constexpr char32_t kGrimace = 0xF57F;
inline constexpr char32_t kSurprise = 0xF5C2;
inline constexpr char32_t emotion[] = {kSadCry, kGrin, kGrinHearts, kAngry, kGrimace, kSurprise};
static_assert(std::size(emotion) == kEmotionCount);
}  // namespace glyphs

// Text sizes in pixels, by where the text stands.
namespace fontSizes {
inline constexpr int headline = 46;       // page-sized messages such as "Not found page"
inline constexpr int brand = 48;          // the name shown in the notes page while no note is open
inline constexpr int pageTitle = 20;      // the narrow window's header and the import page's heading
inline constexpr int barHeading = 16;
inline constexpr int barButton = 14;
inline constexpr int editor = 16;
inline constexpr int noteTitle = 20;  // the open note's own title, above its text
inline constexpr int sidebarItem = 15;
inline constexpr int rowTitle = 16;
inline constexpr int rowSubtitle = 14;
inline constexpr int calendar = 13;  // the days of the calendar above the notes list
// Dashboard tiles shrink their text to fit, down to tileMinimum.
inline constexpr int tileCount = 20;
inline constexpr int tileLabel = 10;
inline constexpr int tileMinimum = 12;
// Glyphs drawn with the icon font.
inline constexpr int barIcon = 18;
inline constexpr int navigationIcon = 20;  // the sidebar and the narrow window's menu button
inline constexpr int rowIcon = 24;
inline constexpr int moodIcon = 20;  // the open note's emotion under its header
inline constexpr int chartAxis = 11;  // scales and bar labels of the mood chart
}  // namespace fontSizes

// `base` at `pixelSize`, with `weight` when one is given.
QFont sizedFont(int pixelSize, std::optional<QFont::Weight> weight = std::nullopt, QFont base = QFont());

// The window's palette: dark background, lighter panels, white text.
QPalette penwickPalette();

}  // namespace penwick
