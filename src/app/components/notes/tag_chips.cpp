// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/tag_chips.h"

#include <QPainter>

#include "theme.h"

namespace penwick {

namespace {
// Draws tags as rounded, checkable chips and flows them into rows that fit the widget. One routine
// does the row breaking both for measuring and for moving, so the height a layout is told matches
// where the chips land. The chosen tag is held apart from the chips: a press only announces the
// tag, and the checked look follows when the owner calls setChosen.
constexpr int kPadX = 10, kHeight = 26, kGap = 6;
}

TagChip::TagChip(const std::string& tag, int count, QWidget* parent) : QAbstractButton(parent), _tag(tag) {
  const QString name = QString::fromStdString(tag);
  _label = QLatin1Char('#') + name + (count >= 0 ? QStringLiteral("  ") + QString::number(count) : QString());
  setText(_label);
  setAccessibleName(QStringLiteral("Tag ") + name +
                    (count >= 0 ? QStringLiteral(", %1 %2").arg(count).arg(count == 1 ? "entry" : "entries")
                                : QString()));
  setToolTip(QStringLiteral("Show the entries tagged #") + name);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFont(sizedFont(fontSizes::rowSubtitle - 1, std::nullopt, font()));
}

QSize TagChip::sizeHint() const {
  return {QFontMetrics(font()).horizontalAdvance(_label) + 2 * kPadX, kHeight};
}

void TagChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool on = isChecked();
  p.setPen(QPen(color(hasFocus() ? colors::primary : colors::divider), 1));
  p.setBrush(color(on ? colors::primary : (underMouse() || isDown()) ? colors::border : colors::panel));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(color(on ? colors::background : colors::text));
  p.drawText(rect(), Qt::AlignCenter, _label);
}

TagChips::TagChips(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TagChips::setTags(std::vector<Tag> tags) {
  if (tags == _tags) return;
  _tags = std::move(tags);
  // Deleting waits for the event loop because a listener of tagChosen may call this while the
  // pressed chip is still delivering its click.
  for (auto* chip : _chips) chip->deleteLater();
  _chips.clear();
  for (const Tag& t : _tags) {
    auto* chip = new TagChip(t.tag, t.count, this);
    chip->setCheckable(true);
    chip->setChecked(_chosen == t.tag);
    connect(chip, &QAbstractButton::clicked, this, [this, tag = t.tag] {
      // The chip shows what the list shows; the page decides.
      for (auto* c : _chips) c->setChecked(_chosen == c->tag());
      emit tagChosen(tag);
    });
    chip->show();
    _chips.push_back(chip);
  }
  setVisible(!_chips.empty());
  place(width(), true);
  updateGeometry();
}

void TagChips::setChosen(std::optional<std::string> tag) {
  _chosen = std::move(tag);
  for (auto* c : _chips) c->setChecked(_chosen == c->tag());
}

int TagChips::place(int width, bool move) const {
  const QMargins m = contentsMargins();
  const int left = m.left(), right = width - m.right();
  int x = left, y = m.top();
  // A chip wraps only when something stands before it in the row, so one wider than the row is cut
  // to the row's width and stays there. With no margins and width 200, chips of 90, 80 and 60
  // start at x 0, 96 and, since 182 + 60 passes 200, 0 again at y 32; the height is 58.
  for (auto* chip : _chips) {
    const QSize size = chip->sizeHint();
    const int w = std::min(size.width(), std::max(right - left, 1));
    if (x > left && x + w > right) {
      x = left;
      y += kHeight + kGap;
    }
    if (move) chip->setGeometry(x, y, w, kHeight);
    x += w + kGap;
  }
  return _chips.empty() ? 0 : y + kHeight + m.bottom();
}

int TagChips::heightForWidth(int width) const { return place(width, false); }

QSize TagChips::sizeHint() const {
  const QMargins m = contentsMargins();
  int w = 0;
  for (auto* chip : _chips) w += chip->sizeHint().width() + kGap;
  return {std::max(0, w - kGap) + m.left() + m.right(), _chips.empty() ? 0 : kHeight + m.top() + m.bottom()};
}

QSize TagChips::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {0, _chips.empty() ? 0 : kHeight + m.top() + m.bottom()};
}

void TagChips::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
}

}  // namespace penwick
