// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Calendar": a month of the journal. Days with entries carry a dot in the
// colour of the day's most common mood, today is outlined, and choosing a day
// (a click, or Enter on it) shows that day's entries. Page Up and Page Down
// change the month; the week starts on the user's first day.
#include <QCalendarWidget>

class QAbstractItemView;

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/date_time.h"
#include "provider/journal_stats.h"

namespace penwick {

// The user's first day of the week, as Qt counts days.
Qt::DayOfWeek usersFirstWeekDay();

class JournalCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  using MonthMarks = std::function<std::vector<DayMark>(std::chrono::year_month)>;

  explicit JournalCalendar(QWidget* parent = nullptr);
  // Where the marks of a month come from; read again for the month shown.
  void setMonthMarks(MonthMarks marks);
  // The journal changed: the month shown is read again.
  void refresh();
  // The day whose entries the list shows, or none; shown as chosen.
  void setChosenDay(std::optional<LocalDay> day);
  std::optional<LocalDay> chosenDay() const { return _chosen; }
  // The mark of a day of the month shown, if it has entries.
  const DayMark* mark(LocalDay day) const;

  static QDate toQDate(LocalDay day);
  static LocalDay toLocalDay(const QDate& date);

 signals:
  void dayChosen(LocalDay day);

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

 private:
  QAbstractItemView* _view = nullptr;  // Qt's grid of days, which has the keyboard
  MonthMarks _monthMarks;
  std::map<LocalDay, DayMark> _marks;
  std::optional<LocalDay> _chosen;
};

}  // namespace penwick
