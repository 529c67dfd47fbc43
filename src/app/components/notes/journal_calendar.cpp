// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/journal_calendar.h"

#include <QAbstractItemView>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QToolButton>

#include "base/clock_and_ids.h"
#include "base/display_text.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"
#include "models/labels.h"
#include "theme.h"

namespace penwick {

// ICU's Sunday, 1, gives (1 + 5) % 7 + 1 = 7, which is Qt's Sunday; ICU's Monday, 2, gives 7 % 7 +
// 1 = 1. The result stays within 1 to 7, so the cast always lands on a real Qt day.
Qt::DayOfWeek usersFirstWeekDay() {
  // ICU counts from Sunday = 1, Qt from Monday = 1.
  return static_cast<Qt::DayOfWeek>((firstDayOfWeek() + 5) % 7 + 1);
}

JournalCalendar::JournalCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setObjectName("journalCalendar");
  setAccessibleName(QStringLiteral("Calendar"));
  setToolTip(QStringLiteral("Calendar: choose a day to see its entries (Page Up, Page Down: month)"));
  const QLocale locale(QString::fromStdString(displayLocaleName()));
  setLocale(locale);
  setFirstDayOfWeek(usersFirstWeekDay());
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  setGridVisible(false);
  // Weekends look like other days: the dots carry the meaning.
  QTextCharFormat plain;
  plain.setForeground(color(colors::secondaryText));
  setWeekdayTextFormat(Qt::Saturday, plain);
  setWeekdayTextFormat(Qt::Sunday, plain);
  // Qt's parts of the calendar, named for a screen reader.
  const std::pair<const char*, const char*> parts[] = {
      {"qt_calendar_prevmonth", "Previous month"}, {"qt_calendar_nextmonth", "Next month"},
      {"qt_calendar_monthbutton", "Month"},       {"qt_calendar_yearbutton", "Year"},
      {"qt_calendar_yearedit", "Year"},           {"qt_calendar_calendarview", "Calendar"},
  };
  // Dark like the bars around it: Qt paints the month's bar in the highlight
  // colour and the chosen cell in it too; cells are painted here instead.
  QPalette pal = palette();
  pal.setColor(QPalette::Highlight, color(colors::panel));
  pal.setColor(QPalette::HighlightedText, color(colors::text));
  pal.setColor(QPalette::Base, color(colors::background));
  pal.setColor(QPalette::AlternateBase, color(colors::background));
  setPalette(pal);
  // Qt's inner widgets can only be reached by object name, so each lookup is checked for null: a
  // part that is not found keeps Qt's look and the calendar still works.
  if (auto* prev = findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
    prev->setIcon(glyphIcon(glyphs::kArrowLeft, color(colors::text), fontSizes::calendar));
  if (auto* next = findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
    next->setIcon(glyphIcon(glyphs::kArrowRight, color(colors::text), fontSizes::calendar));
  for (auto [objectName, name] : parts)
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(objectName))) {
      w->setAccessibleName(QString::fromUtf8(name));
      // The grid of days gets the name but no tooltip, so a bare "Calendar" does not stand in for
      // the fuller tooltip set on the calendar above.
      if (!qobject_cast<QAbstractItemView*>(w)) w->setToolTip(QString::fromUtf8(name));
    }
  _view = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
  if (_view) {
    // Copied after the calendar's own palette is set, so only the highlight differs: paintCell
    // draws the chosen day and the cursor itself, and Qt's selection colour must not show through.
    QPalette cells = _view->palette();
    cells.setColor(QPalette::Highlight, Qt::transparent);
    _view->setPalette(cells);
  }
  // Tab reaches the month buttons as the mouse does; the days take the
  // keyboard for the calendar itself.
  for (const char* button :
       {"qt_calendar_prevmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton", "qt_calendar_nextmonth"})
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(button))) w->setFocusPolicy(Qt::StrongFocus);
  setFocusPolicy(Qt::NoFocus);
  if (_view) _view->setFocusPolicy(Qt::StrongFocus);
  connect(this, &QCalendarWidget::currentPageChanged, this, [this] { refresh(); });
  // Choosing only reports the day. _chosen changes through setChosenDay alone, so the owner
  // decides whether the day becomes the chosen one. A double click can report the same day more
  // than once, as Qt sends both clicked and activated for it.
  auto choose = [this](QDate date) {
    const LocalDay day = toLocalDay(date);
    emit dayChosen(day);
  };
  connect(this, &QCalendarWidget::clicked, this, choose);
  connect(this, &QCalendarWidget::activated, this, choose);
  // Puts the cursor on today while _chosen stays empty, so no day counts as chosen at the start.
  setSelectedDate(toQDate(localDay(currentDateTime())));
}

QDate JournalCalendar::toQDate(LocalDay day) {
  const std::chrono::year_month_day d{day};
  return QDate(static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
               static_cast<int>(static_cast<unsigned>(d.day())));
}

// The slashes build a calendar date from year, month and day, which then converts to a day count.
// The date must be valid: an invalid QDate gives 0 for all three parts.
LocalDay JournalCalendar::toLocalDay(const QDate& date) {
  return LocalDay{std::chrono::year{date.year()} / date.month() / date.day()};
}

void JournalCalendar::setMonthMarks(MonthMarks marks) {
  _monthMarks = std::move(marks);
  refresh();
}

// _marks holds the shown month only and is rebuilt from nothing, so an empty _monthMarks leaves no
// dots. If the source returns a day twice, emplace keeps the first. Pointers handed out earlier by
// mark() are invalid after this.
void JournalCalendar::refresh() {
  _marks.clear();
  if (_monthMarks) {
    const std::chrono::year_month month{std::chrono::year{yearShown()},
                                        std::chrono::month{static_cast<unsigned>(monthShown())}};
    for (DayMark& m : _monthMarks(month)) _marks.emplace(m.day, std::move(m));
  }
  updateCells();
}

// Does not emit dayChosen, so a handler of that signal may call it without a loop. Clearing the
// day leaves the cursor where it was.
void JournalCalendar::setChosenDay(std::optional<LocalDay> day) {
  if (day == _chosen) return;
  _chosen = day;
  if (day) {
    const QDate date = toQDate(*day);
    // Selecting a date in another month also turns the page, and currentPageChanged then calls
    // refresh for the new month's marks.
    if (date != selectedDate()) setSelectedDate(date);
  }
  updateCells();
}

const DayMark* JournalCalendar::mark(LocalDay day) const {
  auto it = _marks.find(day);
  return it == _marks.end() ? nullptr : &it->second;
}

// Draws the whole cell without calling Qt's version. Layers go from back to front: fill, today's
// outline, number, dot. Comparing month numbers without the year is enough, since the grid shows
// only a few weeks around one month.
void JournalCalendar::paintCell(QPainter* p, const QRect& rect, QDate date) const {
  const LocalDay day = toLocalDay(date);
  const bool inMonth = date.month() == monthShown();
  const bool chosen = _chosen && *_chosen == day;
  const bool cursor = date == selectedDate();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF cell = QRectF(rect).adjusted(2, 1, -2, -1);
  if (chosen) {
    p->setPen(Qt::NoPen);
    p->setBrush(color(colors::primary));
    p->drawRoundedRect(cell, 4, 4);
  } else if (cursor) {
    // Where the keyboard is, kept discreet while no day is chosen.
    p->setPen(Qt::NoPen);
    const bool keyboard = _view && _view->hasFocus();
    p->setBrush(color(keyboard ? colors::searchMatch : colors::keyboardRow));
    p->drawRoundedRect(cell, 4, 4);
  }
  if (day == localDay(currentDateTime())) {
    p->setPen(QPen(color(chosen ? colors::background : colors::primary), 1.5));
    p->setBrush(Qt::NoBrush);
    // Moved in by half the 1.5 pen width, so the stroke stays inside the cell's edge.
    p->drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
  // The number above, the dot under it.
  QRectF text = cell;
  // With cell.bottom() at 30 the number's box ends at 25, and the dot, centred at 27 with radius
  // 2.5, spans 24.5 to 29.5.
  text.setBottom(cell.bottom() - 5);
  p->setPen(color(chosen ? colors::background : inMonth ? colors::text : colors::disabledText));
  p->setFont(font());
  p->drawText(text, Qt::AlignCenter, QString::number(date.day()));
  // Days of the neighbouring months never get a dot, because _marks does not cover them and a
  // missing dot there would say nothing about their entries.
  if (const DayMark* m = inMonth ? mark(day) : nullptr) {
    const QRgb dot = m->emotion ? getEmotionIcon(m->emotion).color : colors::noEmotion;
    const qreal r = 2.5;
    // On the chosen day's filled cell a thin ring in the background colour keeps the dot apart
    // from the fill, even where the two colours are close.
    p->setPen(chosen ? QPen(color(colors::background), 1) : Qt::NoPen);
    p->setBrush(color(dot));
    p->drawEllipse(QPointF(cell.center().x(), cell.bottom() - r - 0.5), r, r);
  }
  p->restore();
}

}  // namespace penwick
