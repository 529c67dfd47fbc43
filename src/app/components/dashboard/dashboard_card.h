// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dashboard's raised card: the tiles, the chart and the panels beside
// them share its look.
#include <QWidget>

namespace penwick {

// Room kept around a card inside its grid cell for the shadow.
inline constexpr int kCardInset = 2;

// Paints a raised card over the whole of `widget`: a soft shadow that falls a
// little below it.
void paintCard(QWidget& widget);

// A plain card that holds other widgets.
class DashboardCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { paintCard(*this); }
};

}  // namespace penwick
