#pragma once
// The emotion icons of the notes list, and the icon font they are drawn with.
#include <QString>
#include <QRgb>

#include <optional>
#include <string>

namespace penwick {

struct EmotionIcon {
  char32_t glyph;  // Font Awesome solid code point
  QRgb color;

  bool operator==(const EmotionIcon&) const = default;
};

// Font Awesome code points used across the notes workspace.
namespace glyphs {
inline constexpr char32_t kSadCry = 0xF5B3;
inline constexpr char32_t kGrin = 0xF580;
inline constexpr char32_t kGrinHearts = 0xF584;
inline constexpr char32_t kAngry = 0xF556;
inline constexpr char32_t kGrimace = 0xF57F;
inline constexpr char32_t kSurprise = 0xF5C2;
inline constexpr char32_t kBrain = 0xF5DC;
inline constexpr char32_t kPlus = 0x002B;
inline constexpr char32_t kXmark = 0xF00D;
}  // namespace glyphs

// The coloured icon for an emotion label; labels match exactly (lower case),
// anything else, or none, gives the grey brain.
EmotionIcon getEmotionIcon(const std::optional<std::string>& label);

// One glyph as text (draw it with iconFont of common_ui).
QString glyphText(char32_t glyph);

}  // namespace penwick
