// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/dashboard/on_this_day.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

#include "base/display_text.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"
#include "models/mood.h"
#include "theme.h"

namespace penwick {

namespace {
constexpr int kPad = 15;
constexpr int kYearWidth = 56;
constexpr int kIconWidth = 28;
}  // namespace

OnThisDayEntry::OnThisDayEntry(const Note& note, QWidget* parent) : QAbstractButton(parent) {
  const std::chrono::year_month_day day{localDay(note.createdAt)};
  _year = QString::number(static_cast<int>(day.year()));
  // A title that is present wins even if it is empty; the accessible name then says "(empty)".
  const std::string line = note.title ? *note.title : firstLine(note.text, 120);
  _line = QString::fromStdString(line);
  _emotion = note.emotion();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  const QString mood = _emotion ? QString::fromStdString(emotionName(*_emotion)) : QStringLiteral("Not classified yet");
  setAccessibleName(_year + QStringLiteral(": ") + (_line.isEmpty() ? QStringLiteral("(empty)") : _line) +
                    QStringLiteral(", ") + mood);
  setToolTip(QStringLiteral("Open the entry of ") + _year);
}

QSize OnThisDayEntry::sizeHint() const { return {240, kHeight}; }

void OnThisDayEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (isDown() || underMouse() || hasFocus()) p.fillRect(rect(), color(colors::keyboardRow));
  if (hasFocus()) {
    p.setPen(QPen(color(colors::primary), 1));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk to keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  const EmotionIcon icon = getEmotionIcon(_emotion);
  paintGlyph(p, QRectF(8, 0, kIconWidth, height()), icon.glyph, color(icon.color), fontSizes::moodIcon);
  QFont yearFont = sizedFont(fontSizes::rowSubtitle, QFont::DemiBold, font());
  p.setFont(yearFont);
  p.setPen(color(colors::text));
  p.drawText(QRect(8 + kIconWidth + 8, 0, kYearWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, _year);
  const QFont lineFont = sizedFont(fontSizes::rowSubtitle, std::nullopt, font());
  p.setFont(lineFont);
  p.setPen(color(colors::secondaryText));
  // Must match the offsets used for the icon and the year above. At the hinted width of 240, left
  // is 100 and 132 pixels remain for the line.
  const int left = 8 + kIconWidth + 8 + kYearWidth;
  // Keeps the width from going negative when the entry is narrower than its fixed columns.
  const int width = std::max(0, this->width() - left - 8);
  p.drawText(QRect(left, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(lineFont).elidedText(_line, Qt::ElideRight, width));
}

OnThisDay::OnThisDay(QWidget* parent) : DashboardCard(parent) {
  setObjectName("onThisDay");
  setAccessibleName(QStringLiteral("On this day"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(kPad, 10, kPad, 10);
  _column->setSpacing(0);
  _title = new QLabel(QStringLiteral("On this day"), this);
  _title->setFont(sizedFont(fontSizes::barHeading, std::nullopt, _title->font()));
  _column->addWidget(_title);
  _column->addSpacing(4);
}

void OnThisDay::setNotes(const std::vector<Note>& notes, std::function<void(const std::string&)> open) {
  std::vector<std::string> uuids;
  for (std::size_t i = 0; i < notes.size() && i < kMostShown; ++i) uuids.push_back(notes[i].uuid);
  // Entries stay while they show the same notes, so the keyboard stays on one.
  const bool same = uuids == _uuids;
  _uuids = uuids;
  if (!same) {
    // Deletion waits for the event loop, so an entry whose click is still being handled isn't
    // destroyed under its own signal.
    for (auto* entry : _entries) entry->deleteLater();
    _entries.clear();
    for (std::size_t i = 0; i < uuids.size(); ++i) {
      auto* entry = new OnThisDayEntry(notes[i], this);
      _column->addWidget(entry);
      _entries.push_back(entry);
    }
  }
  // Runs even when the entries were kept, because `open` may be a different function this time.
  // The old connections go first, otherwise one click would call both. This drops every receiver
  // of clicked, including any connected from outside.
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    disconnect(_entries[i], &QAbstractButton::clicked, nullptr, nullptr);
    // The uuid is captured by value, so the click doesn't depend on the caller's notes still
    // existing.
    connect(_entries[i], &QAbstractButton::clicked, this, [open, uuid = _uuids[i]] {
      if (open) open(uuid);
    });
  }
}

// Repeats the margins and spacing set in the constructor and must change with them. Width plays no
// part because lines are elided, not wrapped: three entries under a 20 pixel title need 10 + 20 +
// 4 + 102 + 10 = 146.
int OnThisDay::heightForWidth(int) const {
  return 10 + _title->sizeHint().height() + 4 + static_cast<int>(_entries.size()) * OnThisDayEntry::kHeight + 10;
}

}  // namespace penwick
