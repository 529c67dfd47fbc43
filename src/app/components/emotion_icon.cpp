#include "components/emotion_icon.h"

#include <QString>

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

struct Entry {
  const char* label;
  EmotionIcon icon;
};
constexpr Entry kIcons[] = {
    {"sadness", {glyphs::kSadCry, kBlueA200}},   {"joy", {glyphs::kGrin, kYellowA200}},
    {"love", {glyphs::kGrinHearts, kOrange500}}, {"anger", {glyphs::kAngry, kRedA200}},
    {"fear", {glyphs::kGrimace, kPurpleA200}},   {"surprise", {glyphs::kSurprise, kLightGreenA200}},
};

}  // namespace

EmotionIcon getEmotionIcon(const std::optional<std::string>& label) {
  if (label) {
    for (const auto& e : kIcons)
      if (*label == e.label) return e.icon;
  }
  return {glyphs::kBrain, kGrey500};
}

QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

}  // namespace penwick
