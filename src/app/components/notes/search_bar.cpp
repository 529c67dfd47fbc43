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
#include <QPainter>
#include <QVBoxLayout>

#include "components/shell/bar_style.h"
#include "models/labels.h"
#include "shortcuts.h"
#include "theme.h"

namespace penwick {

namespace {
// The earliest day a date field offers stands for "any day".
const QDate kAnyDay(1900, 1, 1);

std::optional<DateTime> startOf(const QDate& day) {
  if (!day.isValid() || day == kAnyDay) return std::nullopt;
  return DateTime{std::chrono::milliseconds{day.startOfDay().toMSecsSinceEpoch()}};
}

QDate dayOf(const std::optional<DateTime>& t, int offsetDays = 0) {
  if (!t) return kAnyDay;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).date().addDays(offsetDays);
}

QDateEdit* makeDayEdit(const QString& name, const QString& anyText, QWidget* parent) {
  auto* edit = new QDateEdit(parent);
  edit->setAccessibleName(name);
  edit->setToolTip(name);
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QStringLiteral("MMM d, yyyy"));
  edit->setMinimumDate(kAnyDay);
  edit->setSpecialValueText(anyText);
  edit->setDate(kAnyDay);
  return edit;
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
  _field->installEventFilter(this);
  row->addWidget(_field, 1);
  _filtersButton = makeIconButton(glyphs::kFilter, QStringLiteral("Filters"), this);
  _filtersButton->setCheckable(true);
  row->addWidget(_filtersButton);
  column->addLayout(row);

  _filters = new QWidget(this);
  auto* grid = new QGridLayout(_filters);
  grid->setContentsMargins(0, 0, 4, 0);
  grid->setSpacing(4);
  _emotion = new QComboBox(_filters);
  _emotion->setAccessibleName(QStringLiteral("Emotion filter"));
  _emotion->setToolTip(QStringLiteral("Emotion filter"));
  _emotion->addItem(QStringLiteral("Any emotion"));
  for (const char* label : kEmotionLabels) {
    QString name = QString::fromLatin1(label);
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
  column->addWidget(_filters);
  _filters->hide();

  connect(_field, &QLineEdit::textChanged, this, &SearchBar::edited);
  connect(_emotion, &QComboBox::currentIndexChanged, this, &SearchBar::edited);
  connect(_sentiment, &QComboBox::currentIndexChanged, this, &SearchBar::edited);
  connect(_from, &QDateEdit::dateChanged, this, &SearchBar::edited);
  connect(_until, &QDateEdit::dateChanged, this, &SearchBar::edited);
  connect(_filtersButton, &QAbstractButton::toggled, this, &SearchBar::showFilters);
}

NoteFilter SearchBar::filter() const {
  NoteFilter f;
  f.query = _field->text().toStdString();
  if (_emotion->currentIndex() > 0) f.emotion = _emotion->currentData().toString().toStdString();
  if (_sentiment->currentIndex() > 0) f.sentiment = _sentiment->currentData().toString().toStdString();
  f.from = startOf(_from->date());
  // The last day counts whole.
  if (_until->date() != kAnyDay) f.until = startOf(_until->date().addDays(1));
  return f;
}

void SearchBar::setFilter(const NoteFilter& f) {
  _updating = true;
  if (_field->text().toStdString() != f.query) _field->setText(QString::fromStdString(f.query));
  int e = f.emotion ? _emotion->findData(QString::fromStdString(*f.emotion)) : 0;
  _emotion->setCurrentIndex(std::max(e, 0));
  int s = f.sentiment ? _sentiment->findData(QString::fromStdString(*f.sentiment)) : 0;
  _sentiment->setCurrentIndex(std::max(s, 0));
  _from->setDate(dayOf(f.from));
  _until->setDate(f.until ? dayOf(f.until, -1) : kAnyDay);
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
  if (watched == _field && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !_field->text().isEmpty()) {
    _field->clear();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace penwick
