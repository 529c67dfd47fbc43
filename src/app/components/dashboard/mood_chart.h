// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mood over time, painted by hand: one stacked bar per month or week with the
// count of each emotion in its colour, and a line for the share of positive
// notes (right-hand scale). Hovering a bar, or moving along the bars with the
// arrow keys, shows its values.
#include <QWidget>

#include "models/mood_series.h"

namespace penwick {

class MoodChart : public QWidget {
  Q_OBJECT
 public:
  explicit MoodChart(QWidget* parent = nullptr);
  void setSeries(MoodSeries series);
  const MoodSeries& series() const { return _series; }

  // The words shown for one bar ("Mar 2026: 12 notes; Joy 5, …; 60 % positive").
  QString bucketText(int index) const;
  // The bar under a point of the widget, or -1.
  int bucketAt(QPoint pos) const;
  int current() const { return _current; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect plotArea() const;
  void setCurrent(int index, bool showTip);

  MoodSeries _series;
  int _current = -1;  // the bar whose values are shown
};

}  // namespace penwick
