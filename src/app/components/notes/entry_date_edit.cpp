// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/entry_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <chrono>

#include "base/display_text.h"
#include "components/notes/journal_calendar.h"
#include "components/shell/bar_style.h"

namespace penwick {

namespace {
QDateTime toQt(DateTime t) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}
DateTime fromQt(const QDateTime& t) { return DateTime{std::chrono::milliseconds{t.toMSecsSinceEpoch()}}; }
// To the minute, as the field shows it.
QDateTime minute(QDateTime t) {
  QTime time = t.time();
  t.setTime(QTime(time.hour(), time.minute()));
  return t;
}
}  // namespace

EntryDateEdit::EntryDateEdit(QWidget* parent) : QDateTimeEdit(parent) {
  setObjectName("entryDate");
  setAccessibleName(QStringLiteral("Entry date"));
  setAccessibleDescription(QStringLiteral("Up and Down change the part under the cursor; Alt+Down opens a calendar"));
  setToolTip(QStringLiteral("Entry date: change it to write for another day"));
  const QLocale locale(QString::fromStdString(displayLocaleName()));
  setLocale(locale);
  setDisplayFormat(QString::fromStdString(qtDateFormat(datePattern(DateForm::kFull))));
  setCalendarPopup(true);
  // Monday first, or Sunday, as the user's calendar has it.
  calendarWidget()->setFirstDayOfWeek(usersFirstWeekDay());
  calendarWidget()->setLocale(locale);
  calendarWidget()->setAccessibleName(QStringLiteral("Entry date calendar"));
  setFrame(false);
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setFont(barHeadingFont());
  // Wide enough for the longest date of the locale, with room for the arrow
  // that opens the calendar.
  int widest = 0;
  for (DateTime t : widestDateSamples())
    widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(formatDate(t, DateForm::kFull))));
  setMinimumWidth(widest + 36);
  setTimeSpec(Qt::LocalTime);
  _settle.setSingleShot(true);
  _settle.setInterval(kSettleMs);
  connect(&_settle, &QTimer::timeout, this, &EntryDateEdit::settle);
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!_updating) _settle.start();
  });
  // A day picked in the calendar is kept at once.
  connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { QTimer::singleShot(0, this, [this] { settle(); }); });
  connect(this, &QAbstractSpinBox::editingFinished, this, &EntryDateEdit::settle);
}

void EntryDateEdit::setCreatedAt(DateTime t) {
  _shown = t;
  if (_settle.isActive()) return;  // the user's change is on its way
  _updating = true;
  setDateTime(toQt(t));
  _updating = false;
}

void EntryDateEdit::settle() {
  _settle.stop();
  const QDateTime chosen = minute(dateTime());
  if (chosen == minute(toQt(_shown))) return;
  _shown = fromQt(chosen);
  emit createdAtEdited(_shown);
}

void EntryDateEdit::focusOutEvent(QFocusEvent* event) {
  QDateTimeEdit::focusOutEvent(event);
  settle();
}

void EntryDateEdit::keyPressEvent(QKeyEvent* event) {
  // Enter keeps the date at once, and Escape puts back the one stored.
  if (event->key() == Qt::Key_Escape && _settle.isActive()) {
    _settle.stop();
    _updating = true;
    setDateTime(toQt(_shown));
    _updating = false;
    return;
  }
  QDateTimeEdit::keyPressEvent(event);
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) settle();
}

}  // namespace penwick
