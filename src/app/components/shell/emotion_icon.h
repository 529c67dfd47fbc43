// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The emotion icons of the notes list, and the icon font they are drawn with.
#include <QString>
#include <QRgb>

#include <optional>
#include <string>

#include "theme.h"

namespace penwick {

struct EmotionIcon {
  char32_t glyph;  // Font Awesome solid code point
  QRgb color;

  bool operator==(const EmotionIcon&) const = default;
};

// The coloured icon for an emotion label; labels match exactly (lower case),
// anything else, or none, gives the grey brain.
EmotionIcon getEmotionIcon(const std::optional<std::string>& label);

// One glyph as text (draw it with iconFont of common_ui).
QString glyphText(char32_t glyph);

}  // namespace penwick
