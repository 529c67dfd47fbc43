// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer's numbers on the dashboard: entries, words written, days written
// this month, the current and the longest streak, one small card each.
#include <QWidget>

#include <vector>

#include "models/writing_stats.h"

namespace penwick {

class FittedText;

// One number and what it counts. Its accessible name is the label, its
// description the value ("Current streak": "5 days").
class StatCard : public QWidget {
  Q_OBJECT
 public:
  StatCard(const QString& label, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString value() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  FittedText* _value;
  FittedText* _label;
};

class WritingStatsRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardHeight = 76;
  explicit WritingStatsRow(QWidget* parent = nullptr);
  void setStats(const WritingStats& stats);
  const std::vector<StatCard*>& cards() const { return _cards; }
  // Five cards in a row, or three above two where that is too tight.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int perRow(int width) const;
  std::vector<StatCard*> _cards;
};

}  // namespace penwick
