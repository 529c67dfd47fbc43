// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme.h"

namespace penwick {

// The base font is a copy, so the caller's stays as it was; without a weight it keeps its own.
// Setting a pixel size replaces any point size.
QFont sizedFont(int pixelSize, std::optional<QFont::Weight> weight, QFont base) {
  base.setPixelSize(pixelSize);
  if (weight) base.setWeight(*weight);
  return base;
}

QPalette penwickPalette() {
  const QColor bg = color(colors::background), panel = color(colors::panel), text = color(colors::text);
  QPalette p;
  // Active and inactive windows get the same colours, so losing focus does not change the look.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, bg);
    p.setColor(group, QPalette::Base, bg);
    p.setColor(group, QPalette::AlternateBase, panel);
    p.setColor(group, QPalette::Button, panel);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, text);
    p.setColor(group, QPalette::ToolTipBase, panel);
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::PlaceholderText, color(colors::placeholderText));
    p.setColor(group, QPalette::Highlight, color(colors::primary));
    // Dark text, because the highlight behind it is the light accent colour.
    p.setColor(group, QPalette::HighlightedText, bg);
    p.setColor(group, QPalette::Link, color(colors::primary));
    // A factor of 130 multiplies the HSV value by 1.3: the border's 73 becomes about 94. For Dark
    // below, darker(130) divides instead, taking the background's 55 to about 42.
    p.setColor(group, QPalette::Light, color(colors::border).lighter(130));
    p.setColor(group, QPalette::Midlight, color(colors::border));
    p.setColor(group, QPalette::Mid, color(colors::border));
    p.setColor(group, QPalette::Dark, bg.darker(130));
    p.setColor(group, QPalette::Shadow, color(colors::shadow));
  }
  const QColor dim = color(colors::disabledText);
  // Roles not set for the disabled group, such as Highlight, keep what the default-constructed
  // palette holds.
  p.setColor(QPalette::Disabled, QPalette::Window, bg);
  p.setColor(QPalette::Disabled, QPalette::Base, bg);
  p.setColor(QPalette::Disabled, QPalette::Button, panel);
  p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
  p.setColor(QPalette::Disabled, QPalette::Text, dim);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
  return p;
}

}  // namespace penwick
