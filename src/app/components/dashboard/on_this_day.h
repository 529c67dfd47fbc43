// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "On this day": the entries written on today's date in earlier years, each
// with its year, the start of its first line and its mood, each opening its note.
#include <QAbstractButton>

#include <functional>
#include <string>
#include <vector>

#include "components/dashboard/dashboard_card.h"
#include "models/note.h"

class QLabel;
class QVBoxLayout;

namespace penwick {

// One entry: a button a screen reader hears as "2024: <first line>, Joy".
class OnThisDayEntry : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  OnThisDayEntry(const Note& note, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _year, _line;
  std::optional<std::string> _emotion;
};

class OnThisDay : public DashboardCard {
  Q_OBJECT
 public:
  // The most entries shown; the rest are in the notes list.
  static constexpr int kMostShown = 5;
  explicit OnThisDay(QWidget* parent = nullptr);
  // The notes, newest first; `open` opens one by uuid.
  void setNotes(const std::vector<Note>& notes, std::function<void(const std::string&)> open);
  const std::vector<OnThisDayEntry*>& entries() const { return _entries; }
  int heightForWidth(int) const override;
  bool hasHeightForWidth() const override { return true; }

 private:
  QVBoxLayout* _column;
  QLabel* _title;
  std::vector<OnThisDayEntry*> _entries;
  std::vector<std::string> _uuids;
};

}  // namespace penwick
