// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/dashboard/dashboard_card.h"

#include <QPainter>

#include "theme.h"

namespace penwick {

// Paints straight onto the widget, so it must be called from that widget's paintEvent().
void paintCard(QWidget& widget) {
  QPainter p(&widget);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(widget.rect()).adjusted(kCardInset, kCardInset - 1, -kCardInset, -kCardInset - 1);
  p.setPen(Qt::NoPen);
  // Four translucent shapes overlap, so the shadow is densest near the card; the last reaches 2
  // pixels out at the sides and 4 below. The panel is drawn afterwards to cover their middle.
  for (int i = 1; i <= 4; ++i) {
    p.setBrush(color(colors::cardShadow));
    p.drawRoundedRect(card.adjusted(-i / 2.0, i / 2.0, i / 2.0, i), 4 + i / 2.0, 4 + i / 2.0);
  }
  p.setBrush(color(colors::panel));
  p.drawRoundedRect(card, 4, 4);
}

}  // namespace penwick
