// SPDX-License-Identifier: GPL-3.0-or-later
// The parts a diary keeper works with by the day, on their own: the calendar
// (marks, today, choosing a day, months by keyboard), the entry date field and
// the tag chips.
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QSignalSpy>
#include <QtTest>

#include "base/clock_and_ids.h"
#include "base/display_text.h"
#include "components/notes/entry_date_edit.h"
#include "components/notes/journal_calendar.h"
#include "components/notes/search_bar.h"
#include "components/notes/tag_chips.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono;

class DiaryDayTest : public QObject {
  Q_OBJECT

 private slots:
  void calendarMarksDaysAndChangesMonthByKeyboard() {
    JournalCalendar calendar;
    std::vector<year_month> asked;
    calendar.setMonthMarks([&](year_month month) {
      asked.push_back(month);
      return std::vector<DayMark>{{LocalDay{month / 3}, 2, "joy"}, {LocalDay{month / 17}, 1, std::nullopt}};
    });
    calendar.resize(320, 260);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    QCOMPARE(calendar.accessibleName(), QString("Calendar"));
    const LocalDay today = localDay(currentDateTime());
    const year_month thisMonth{year_month_day{today}.year(), year_month_day{today}.month()};
    QCOMPARE(asked.back(), thisMonth);
    QVERIFY(calendar.mark(LocalDay{thisMonth / 3}));
    QCOMPARE(*calendar.mark(LocalDay{thisMonth / 3})->emotion, std::string("joy"));
    QVERIFY(!calendar.mark(LocalDay{thisMonth / 4}));

    // Page Down and Page Up go a month on and back, each month read afresh.
    auto* days = calendar.findChild<QAbstractItemView*>("qt_calendar_calendarview");
    QVERIFY(days);
    QCOMPARE(days->accessibleName(), QString("Calendar"));
    days->setFocus();
    QTest::keyClick(days, Qt::Key_PageDown);
    QCOMPARE(asked.back(), thisMonth + months{1});
    QTest::keyClick(days, Qt::Key_PageUp);
    QTest::keyClick(days, Qt::Key_PageUp);
    QCOMPARE(asked.back(), thisMonth - months{1});

    // Enter on a day chooses it.
    QSignalSpy chosen(&calendar, &JournalCalendar::dayChosen);
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].value<LocalDay>(), JournalCalendar::toLocalDay(calendar.selectedDate()));
    // Its parts are named for a screen reader.
    for (const char* part : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"})
      QVERIFY(!calendar.findChild<QWidget*>(part)->accessibleName().isEmpty());
  }

  void calendarWeekStartsOnTheUsersFirstDay_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("first");
    QTest::newRow("en_US") << "en_US.UTF-8" << int(Qt::Sunday);
    QTest::newRow("de_DE") << "de_DE.UTF-8" << int(Qt::Monday);
  }
  void calendarWeekStartsOnTheUsersFirstDay() {
    QFETCH(QString, lang);
    QFETCH(int, first);
    testing::ScopedEnv all("LC_ALL", std::nullopt), time("LC_TIME", std::nullopt), langEnv("LANG", lang.toStdString());
    JournalCalendar calendar;
    QCOMPARE(int(calendar.firstDayOfWeek()), first);
  }

  // Up on the day moves the date by a day; the change is kept once it rests
  // (or at once with Enter), to the minute; Escape puts back the stored one.
  void entryDateChangesByKeyboard() {
    testing::ScopedEnv all("LC_ALL", std::nullopt), time("LC_TIME", std::nullopt), lang("LANG", "C");
    EntryDateEdit edit;
    QCOMPARE(edit.accessibleName(), QString("Entry date"));
    const DateTime start = currentDateTime();
    edit.setCreatedAt(start);
    QCOMPARE(edit.text(), QString::fromStdString(toDateString(start)));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy edited(&edit, &EntryDateEdit::createdAtEdited);
    edit.setFocus();
    edit.setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edited.size(), 0);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edited.size(), 1);
    const DateTime got = edited[0][0].value<DateTime>();
    const DateTime minuteStart = floor<minutes>(start);
    QCOMPARE(localDay(got), localDay(start) - days{1});
    QCOMPARE(atTimeOfDay(localDay(start), got), DateTime{minuteStart});

    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Escape);
    QTest::qWait(EntryDateEdit::kSettleMs + 200);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(localDay(got), JournalCalendar::toLocalDay(edit.date()));
  }

  // The filters' date fields say "any day" until used; then they start at
  // today, never in 1900.
  void filterDatesStartAtToday() {
    SearchBar bar;
    bar.show();
    QDateEdit* from = bar.fromEdit();
    QCOMPARE(from->text(), QString("From any day"));
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Up);
    QCOMPARE(from->date(), QDate::currentDate());
    // Then Down steps the part under the cursor (a day or a month) back from today.
    QTest::keyClick(from, Qt::Key_Down);
    const qint64 back = from->date().daysTo(QDate::currentDate());
    QVERIFY2(back >= 1 && back <= 31, qPrintable(from->date().toString()));
    QVERIFY(bar.filter().from.has_value());
  }

  void tagChipsWrapAndChooseByKeyboard() {
    TagChips chips;
    std::vector<TagChips::Tag> tags;
    for (const char* t : {"walk", "garden", "work", "family", "holiday", "sea"}) tags.push_back({t, 3});
    chips.setTags(tags);
    chips.resize(180, chips.heightForWidth(180));
    chips.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chips));
    QCOMPARE(int(chips.chips().size()), 6);
    QVERIFY(chips.heightForWidth(180) > chips.heightForWidth(2000));  // wraps
    QCOMPARE(chips.chips()[0]->accessibleName(), QString("Tag walk, 3 entries"));
    QSignalSpy chosen(&chips, &TagChips::tagChosen);
    chips.chips()[1]->setFocus();
    QTest::keyClick(chips.chips()[1], Qt::Key_Space);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].value<std::string>(), std::string("garden"));
  }
};

Q_DECLARE_METATYPE(penwick::LocalDay)
Q_DECLARE_METATYPE(penwick::DateTime)
Q_DECLARE_METATYPE(std::string)

QTEST_MAIN(DiaryDayTest)
#include "diary_day_test.moc"
