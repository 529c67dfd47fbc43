/*
 * Picks the glyph and colour for an emotion label. The label is turned into an index into kIcons,
 * so that table and kEmotionLabels must change together. A missing or unknown label falls through
 * to the brain.
 */
#include "components/emotion_icon.h"

#include <QString>

#include "nlp/labels.h"

namespace penwick {

namespace {
// Material palette accents.
constexpr QRgb kBlueA200 = 0xFF448AFF;
constexpr QRgb kYellowA200 = 0xFFFFFF00;
constexpr QRgb kOrange500 = 0xFFFF9800;
constexpr QRgb kRedA200 = 0xFFFF5252;
constexpr QRgb kPurpleA200 = 0xFFE040FB;
constexpr QRgb kLightGreenA200 = 0xFFB2FF59;
constexpr QRgb kGrey500 = 0xFF9E9E9E;

// In the order of kEmotionLabels.
constexpr EmotionIcon kIcons[] = {
    {glyphs::kSadCry, kBlueA200},     {glyphs::kGrin, kYellowA200},  {glyphs::kGrinHearts, kOrange500},
    {glyphs::kAngry, kRedA200},       {glyphs::kGrimace, kPurpleA200}, {glyphs::kSurprise, kLightGreenA200},
};
// Catches a missing or extra icon, but not two icons in the wrong order.
static_assert(std::size(kIcons) == kEmotionCount);

}  // namespace

EmotionIcon getEmotionIcon(const std::optional<std::string>& label) {
  if (auto i = label ? emotionIndex(*label) : std::nullopt) return kIcons[*i];
  return {glyphs::kBrain, kGrey500};
}

QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

}  // namespace penwick
