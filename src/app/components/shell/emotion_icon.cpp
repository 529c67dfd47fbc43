// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/emotion_icon.h"

#include <QString>

#include "models/labels.h"

namespace penwick {

// Looks the label up as an index into two parallel tables, glyphs::emotion and colors::emotion, so
// both must keep the same order and length.
EmotionIcon getEmotionIcon(const std::optional<std::string>& label) {
  if (auto i = label ? emotionIndex(*label) : std::nullopt) return {glyphs::emotion[*i], colors::emotion[*i]};
  return {glyphs::kBrain, colors::noEmotion};
}

QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

}  // namespace penwick
