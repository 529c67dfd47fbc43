#include "components/emotion_icon.h"

#include <QFontDatabase>
#include <QString>

#include <cstdio>

#include "utils/helpers.h"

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

bool loadFont() {
  auto path = fontDir() / "fa-solid-900.ttf";
  int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
  if (id < 0) std::fprintf(stderr, "icon font not found: %s\n", path.c_str());
  return id >= 0;
}
}  // namespace

EmotionIcon getEmotionIcon(const std::optional<std::string>& label) {
  if (label) {
    for (const auto& e : kIcons)
      if (*label == e.label) return e.icon;
  }
  return {glyphs::kBrain, kGrey500};
}

bool iconFontLoaded() {
  static const bool loaded = loadFont();
  return loaded;
}

QFont iconFont(int pixelSize) {
  iconFontLoaded();
  QFont font(QStringLiteral("Font Awesome 6 Free"));
  font.setWeight(QFont::Black);  // the solid style is weight 900
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

}  // namespace penwick
