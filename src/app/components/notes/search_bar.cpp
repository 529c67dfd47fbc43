// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/search_bar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QCalendarWidget>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/display_text.h"
#include "components/notes/journal_calendar.h"
#include "components/notes/tag_chips.h"
#include "components/shell/bar_style.h"
#include "models/labels.h"
#include "shortcuts.h"
#include "theme.h"

namespace penwick {

namespace {
// The earliest day a date field offers stands for "any day".
const QDate kAnyDay(1900, 1, 1);

// Turns the search row's widgets into a NoteFilter and back, with filter() reading them and
// setFilter() writing them. Words, emotion, sentiment and dates live in their widgets, while the
// chosen day and tag live in _day and _tag and are drawn as chips by showChosen(). User changes
// end in edited(), which emits filterEdited() unless setFilter() has set _updating. The date
// fields use kAnyDay for "no limit": startOf() turns it into an empty optional and dayOf() turns
// that back. The filter's end is held as the start of the day after the one shown.
std::optional<DateTime> startOf(const QDate& day) {
  if (!day.isValid() || day == kAnyDay) return std::nullopt;
  return DateTime{std::chrono::milliseconds{day.startOfDay().toMSecsSinceEpoch()}};
}

// The way back from startOf(), also in local time. An offset of -1 undoes the extra day in the
// filter's end: March 11, 00:00 shows as March 10.
QDate dayOf(const std::optional<DateTime>& t, int offsetDays = 0) {
  if (!t) return kAnyDay;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).date().addDays(offsetDays);
}

// "Any day" until the user starts on it; then it starts at today, and its
// calendar opens on today's month (or on the day it holds).
class DayEdit : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;
  // From "any day" the first step, up or down and of whatever size, only lands on today; later
  // steps move the date as usual.
  void stepBy(int steps) override {
    if (date() == kAnyDay) {
      setDate(QDate::currentDate());
      return;
    }
    QDateEdit::stepBy(steps);
  }

 protected:
  // kAnyDay is also the field's minimum, where the base class would not offer a step down.
  StepEnabled stepEnabled() const override {
    return date() == kAnyDay ? StepEnabled(StepUpEnabled | StepDownEnabled) : QDateEdit::stepEnabled();
  }
  bool event(QEvent* e) override {
    // The press still goes on to the base class, which may open the calendar popup in response.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) pageToday();
    return QDateEdit::event(e);
  }

 private:
  // The page is turned on the next pass of the event loop, after the press has been handled,
  // because a popup opened by it starts on the month of the field's own date, here January 1900.
  void pageToday() {
    if (!calendarWidget() || date() != kAnyDay) return;
    // Only the page: choosing the date is the user's.
    QTimer::singleShot(0, this, [this] {
      // Checked again, because the press itself may have set a date by now.
      if (date() == kAnyDay) calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    });
  }
};

QDateEdit* makeDayEdit(const QString& name, const QString& anyText, QWidget* parent) {
  auto* edit = new DayEdit(parent);
  edit->setAccessibleName(name);
  edit->setToolTip(name);
  // Must come before the calendarWidget() calls below, which return null while the popup is off.
  edit->setCalendarPopup(true);
  // Qt shows the special text only while the field holds its minimum, so kAnyDay has to be both
  // the minimum and the starting date.
  edit->setMinimumDate(kAnyDay);
  edit->setSpecialValueText(anyText);
  edit->setDate(kAnyDay);
  const QLocale locale(QString::fromStdString(displayLocaleName()));
  edit->setLocale(locale);
  edit->calendarWidget()->setLocale(locale);
  edit->calendarWidget()->setFirstDayOfWeek(usersFirstWeekDay());
  edit->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
  return edit;
}

// A filter chosen elsewhere (a day, a tag), shown in the search row; pressing
// it clears it.
BarButton* makeChosenChip(QWidget* parent) {
  auto* chip = makeTextButton(QString(), parent);
  chip->setToolTip(QStringLiteral("Clear this filter"));
  chip->hide();
  return chip;
}
}  // namespace

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 4, 6);
  column->setSpacing(6);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  _field = new QLineEdit(this);
  _field->setAccessibleName(QStringLiteral("Search notes"));
  _field->setPlaceholderText(QStringLiteral("Search"));
  describeShortcut(_field, ShortcutId::kSearch);
  _field->setToolTip(_field->toolTip() + QStringLiteral("; ") + shortcutKeys(ShortcutId::kClearSearch) +
                     QStringLiteral(" clears"));
  _field->setClearButtonEnabled(true);
  // Lets eventFilter() see Escape before the field handles it.
  _field->installEventFilter(this);
  row->addWidget(_field, 1);
  // Nothing in this class listens to this button; calendarButton() hands it out for the code that
  // holds the calendar.
  _calendarButton = makeIconButton(glyphs::kCalendar, QStringLiteral("Show calendar"), this);
  _calendarButton->setCheckable(true);
  row->addWidget(_calendarButton);
  _filtersButton = makeIconButton(glyphs::kFilter, QStringLiteral("Filters"), this);
  _filtersButton->setCheckable(true);
  row->addWidget(_filtersButton);
  column->addLayout(row);

  _chosen = new QWidget(this);
  auto* chosenRow = new QHBoxLayout(_chosen);
  chosenRow->setContentsMargins(0, 0, 0, 0);
  chosenRow->setSpacing(4);
  _dayChip = makeChosenChip(_chosen);
  _tagChip = makeChosenChip(_chosen);
  chosenRow->addWidget(_dayChip);
  chosenRow->addWidget(_tagChip);
  chosenRow->addStretch(1);
  column->addWidget(_chosen);
  _chosen->hide();
  connect(_dayChip, &QAbstractButton::clicked, this, [this] {
    // The day is cleared and the chips redrawn before the change is reported, so a listener that
    // calls filter() at once gets the new state.
    _day.reset();
    showChosen();
    edited();
  });
  connect(_tagChip, &QAbstractButton::clicked, this, [this] {
    _tag.reset();
    showChosen();
    edited();
  });

  _filters = new QWidget(this);
  auto* grid = new QGridLayout(_filters);
  grid->setContentsMargins(0, 0, 4, 0);
  grid->setSpacing(4);
  _emotion = new QComboBox(_filters);
  _emotion->setAccessibleName(QStringLiteral("Emotion filter"));
  _emotion->setToolTip(QStringLiteral("Emotion filter"));
  // The first entry carries no data and means no filter, which is why filter() tests for an index
  // above 0.
  _emotion->addItem(QStringLiteral("Any emotion"));
  for (const char* label : kEmotionLabels) {
    QString name = QString::fromLatin1(label);
    // The label itself is kept as the item's data, and only the shown text is capitalised;
    // filter() and setFilter() work with the data.
    _emotion->addItem(name.left(1).toUpper() + name.mid(1), name);
  }
  _sentiment = new QComboBox(_filters);
  _sentiment->setAccessibleName(QStringLiteral("Sentiment filter"));
  _sentiment->setToolTip(QStringLiteral("Sentiment filter"));
  _sentiment->addItem(QStringLiteral("Any sentiment"));
  _sentiment->addItem(QStringLiteral("Positive"), QStringLiteral("POSITIVE"));
  _sentiment->addItem(QStringLiteral("Negative"), QStringLiteral("NEGATIVE"));
  _from = makeDayEdit(QStringLiteral("From date"), QStringLiteral("From any day"), _filters);
  _until = makeDayEdit(QStringLiteral("To date"), QStringLiteral("To any day"), _filters);
  grid->addWidget(_emotion, 0, 0);
  grid->addWidget(_sentiment, 0, 1);
  grid->addWidget(_from, 1, 0);
  grid->addWidget(_until, 1, 1);
  _tags = new TagChips(_filters);
  _tags->setObjectName("tagList");
  _tags->setAccessibleName(QStringLiteral("Tags"));
  _tags->setContentsMargins(0, 4, 0, 0);
  grid->addWidget(_tags, 2, 0, 1, 2);
  connect(_tags, &TagChips::tagChosen, this, [this](const std::string& tag) {
    // A second press on the chosen tag lets it go.
    if (_tag == tag)
      _tag.reset();
    else
      _tag = tag;
    showChosen();
    edited();
  });
  column->addWidget(_filters);
  _filters->hide();

  // Connected once the boxes and date fields have their first values, so building the bar reports
  // no edit.
  connect(_field, &QLineEdit::textChanged, this, &SearchBar::edited);
  connect(_emotion, &QComboBox::currentIndexChanged, this, &SearchBar::edited);
  connect(_sentiment, &QComboBox::currentIndexChanged, this, &SearchBar::edited);
  connect(_from, &QDateEdit::dateChanged, this, &SearchBar::edited);
  connect(_until, &QDateEdit::dateChanged, this, &SearchBar::edited);
  // Listens to toggled and not clicked, so the setChecked() call in setFilter() opens the panel
  // too.
  connect(_filtersButton, &QAbstractButton::toggled, this, &SearchBar::showFilters);
}

// Choices left alone stay empty in the result. March 10 as the last day gives March 11, 00:00
// local time. The end is compared with kAnyDay before the day is added, because January 2, 1900
// would pass startOf() as a real limit.
NoteFilter SearchBar::filter() const {
  NoteFilter f;
  f.query = _field->text().toStdString();
  if (_emotion->currentIndex() > 0) f.emotion = _emotion->currentData().toString().toStdString();
  if (_sentiment->currentIndex() > 0) f.sentiment = _sentiment->currentData().toString().toStdString();
  f.from = startOf(_from->date());
  // The last day counts whole.
  if (_until->date() != kAnyDay) f.until = startOf(_until->date().addDays(1));
  f.day = _day;
  f.tag = _tag;
  return f;
}

void SearchBar::setTagCounts(const std::vector<TagCount>& tags) {
  std::vector<TagChips::Tag> chips;
  for (const TagCount& t : tags) chips.push_back({t.tag, t.notes});
  _tags->setTags(std::move(chips));
  // The chips were just replaced, so the chosen tag is marked on the new ones.
  _tags->setChosen(_tag);
}

void SearchBar::showChosen() {
  if (_day) {
    const QString day = QString::fromStdString(formatDay(*_day));
    _dayChip->setText(day + QStringLiteral("  \u2715"));
    // Named without the cross, so a screen reader gets just the day.
    _dayChip->setAccessibleName(QStringLiteral("Day filter: ") + day);
    _dayChip->setAccessibleDescription(QStringLiteral("Press to show every day"));
  }
  if (_tag) {
    const QString tag = QLatin1Char('#') + QString::fromStdString(*_tag);
    _tagChip->setText(tag + QStringLiteral("  \u2715"));
    _tagChip->setAccessibleName(QStringLiteral("Tag filter: ") + tag);
    _tagChip->setAccessibleDescription(QStringLiteral("Press to show every tag"));
  }
  _dayChip->setVisible(_day.has_value());
  _tagChip->setVisible(_tag.has_value());
  // The row holding both chips is hidden as well, so it takes no space in the column when neither
  // is set.
  _chosen->setVisible(_day || _tag);
  _tags->setChosen(_tag);
}

void SearchBar::setFilter(const NoteFilter& f) {
  // The setters below send their change signals at once, and edited() drops them while this is
  // set.
  _updating = true;
  // setText() moves the cursor to the end and clears the undo history, so text that already
  // matches is left alone.
  if (_field->text().toStdString() != f.query) _field->setText(QString::fromStdString(f.query));
  int e = f.emotion ? _emotion->findData(QString::fromStdString(*f.emotion)) : 0;
  // findData() gives -1 for a value the box does not offer, which becomes 0, the "Any" entry.
  _emotion->setCurrentIndex(std::max(e, 0));
  int s = f.sentiment ? _sentiment->findData(QString::fromStdString(*f.sentiment)) : 0;
  _sentiment->setCurrentIndex(std::max(s, 0));
  // Only the date is kept: a start at 15:00 shows as that day, and filter() then returns the day's
  // beginning.
  _from->setDate(dayOf(f.from));
  _until->setDate(f.until ? dayOf(f.until, -1) : kAnyDay);
  _day = f.day;
  _tag = f.tag;
  // The day and tag have chips outside the Filters panel, so they are not among the reasons to
  // open it below.
  showChosen();
  // A filter set elsewhere (a dashboard tile) is shown, so the user sees why the list is short.
  if (f.emotion || f.sentiment || f.from || f.until) _filtersButton->setChecked(true);
  _updating = false;
}

void SearchBar::focusSearch() {
  _field->setFocus(Qt::ShortcutFocusReason);
  _field->selectAll();
}

void SearchBar::edited() {
  if (!_updating) emit filterEdited();
}

void SearchBar::showFilters(bool shown) { _filters->setVisible(shown); }

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
  // Escape is taken only while there is text to clear; in an empty field it passes on for its
  // usual handling.
  if (watched == _field && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !_field->text().isEmpty()) {
    // Sends textChanged, so the cleared search is reported through edited() like typing.
    _field->clear();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace penwick
