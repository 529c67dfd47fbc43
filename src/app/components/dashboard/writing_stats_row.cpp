// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/dashboard/writing_stats_row.h"

#include <QLocale>
#include <QVBoxLayout>

#include "base/display_text.h"
#include "components/dashboard/dashboard_card.h"
#include "theme.h"
#include "views/dashboard_screen.h"

namespace penwick {

namespace {
constexpr int kGap = 3;
constexpr int kMinCardWidth = 110;

// Groups digits in the manner of the display locale. The cast picks one overload of toString, as
// std::int64_t is a different type from qlonglong on some platforms.
QString number(std::int64_t n) {
  return QLocale(QString::fromStdString(displayLocaleName())).toString(static_cast<qlonglong>(n));
}
// Only 1 takes the singular, so an empty journal reads "0 days".
QString daysText(int n) { return number(n) + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days")); }
}  // namespace

StatCard::StatCard(const QString& label, QWidget* parent) : QWidget(parent) {
  setAccessibleName(label);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCardInset + 10, kCardInset + 10, kCardInset + 10, kCardInset + 8);
  column->setSpacing(2);
  _value = new FittedText(QString(), fontSizes::tileCount, fontSizes::tileMinimum, this);
  _label = new FittedText(label, fontSizes::tileMinimum, fontSizes::tileMinimum, this);
  QPalette quiet = _label->palette();
  quiet.setColor(QPalette::WindowText, color(colors::secondaryText));
  _label->setPalette(quiet);
  column->addWidget(_value);
  column->addWidget(_label);
  column->addStretch(1);
}

// Sets the visible text and the accessible description together, so a screen reader hears the
// number on the card.
void StatCard::setValue(const QString& value) {
  _value->setText(value);
  setAccessibleDescription(value);
}

QString StatCard::value() const { return _value->text(); }

void StatCard::paintEvent(QPaintEvent*) { paintCard(*this); }

WritingStatsRow::WritingStatsRow(QWidget* parent) : QWidget(parent) {
  setObjectName("writingStats");
  // The order is fixed: setStats fills the cards by position, so a label moved here must move
  // there too.
  for (const char* label : {"Entries", "Words written", "Days this month", "Current streak", "Longest streak"})
    _cards.push_back(new StatCard(QString::fromUtf8(label), this));
  // Gives each card a value before the first real numbers arrive.
  setStats({});
}

void WritingStatsRow::setStats(const WritingStats& stats) {
  _cards[0]->setValue(number(stats.entries));
  _cards[1]->setValue(number(stats.words));
  _cards[2]->setValue(number(stats.daysThisMonth));
  _cards[3]->setValue(daysText(stats.currentStreak));
  _cards[4]->setValue(daysText(stats.longestStreak));
}

int WritingStatsRow::perRow(int width) const {
  const int n = static_cast<int>(_cards.size());
  // Five cards need 5 * 110 = 550 pixels, with the gaps not counted; anything narrower gets three
  // to a row.
  return width >= n * kMinCardWidth ? n : 3;
}

int WritingStatsRow::heightForWidth(int width) const {
  const int per = perRow(width);
  // Rounds up: five cards at three to a row make (5 + 2) / 3 = 2 rows, so the height is 2 * 76 + 3
  // = 155.
  const int rows = (static_cast<int>(_cards.size()) + per - 1) / per;
  return rows * kCardHeight + (rows - 1) * kGap;
}

void WritingStatsRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int per = perRow(width());
  const double cell = (width() - (per - 1) * kGap) / double(per);
  for (int i = 0; i < static_cast<int>(_cards.size()); ++i) {
    const int row = i / per, col = i % per;
    // Both edges are cut from the same running position, so the fractions don't add up and
    // neighbours stay exactly kGap apart. At width 560 a cell is 109.6: the second card runs from
    // 112 to 222 and the third starts at 225.
    const int left = int(col * (cell + kGap)), right = int((col + 1) * (cell + kGap)) - kGap;
    _cards[static_cast<size_t>(i)]->setGeometry(left, row * (kCardHeight + kGap), right - left, kCardHeight);
  }
}

}  // namespace penwick
