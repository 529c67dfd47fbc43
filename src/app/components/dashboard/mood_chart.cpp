// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/dashboard/mood_chart.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/mood.h"
#include "theme.h"

namespace penwick {

namespace {
// The left and right margins hold the count and percent numbers, the bottom one the bar labels.
// There is no constant for the top, because plotArea works it out from the legend, which may wrap.
constexpr int kLeft = 36, kRight = 44, kBottom = 24, kSwatch = 10, kLegendGap = 14;

// Index kEmotionCount, one past the emotions, stands for the line, so loops over the legend run to
// it inclusively.
QString legendName(size_t i) {
  return i < kEmotionCount ? QString::fromStdString(emotionName(kEmotionLabels[i])) : QString("Positive share");
}

// Where each legend entry (six emotions, then the line) starts, wrapping as needed.
std::vector<QPoint> legendPlaces(const QFontMetrics& fm, int width) {
  std::vector<QPoint> places;
  int x = kLeft, y = 0;
  for (size_t i = 0; i <= kEmotionCount; ++i) {
    const int w = kSwatch + 4 + fm.horizontalAdvance(legendName(i));
    // An entry that starts a row never wraps, even when it is wider than the widget; wrapping it
    // would only leave an empty row above it.
    if (x + w > width && x > kLeft) x = kLeft, y += fm.height() + 4;
    places.emplace_back(x, y);
    x += w + kLegendGap;
  }
  return places;
}

// A round step for the count axis: 1, 2 or 5 times a power of ten.
int niceStep(int maximum) {
  // Aims at about four steps. The floor of 1.0 keeps the step a whole number of at least 1. For a
  // maximum of 37, raw is 9.25 and power 1, so 1, 2 and 5 fall short and the step is 10; for 70,
  // raw is 17.5, power 10 and the step 20.
  double raw = std::max(1.0, maximum / 4.0);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (int m : {1, 2, 5, 10})
    if (m * power >= raw) return int(m * power);
  return int(10 * power);
}
}  // namespace

MoodChart::MoodChart(QWidget* parent) : QWidget(parent) {
  setObjectName("moodChart");
  setAccessibleName("Mood over time");
  // Without tracking, move events arrive only while a button is held and hovering would show
  // nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MoodChart::setSeries(MoodSeries series) {
  _series = std::move(series);
  // The highlight stays on the same index if the new series still has it. paintEvent doesn't check
  // the upper bound, so an index past the end must be dropped here.
  if (_current >= int(_series.buckets.size())) _current = -1;
  setAccessibleDescription(_series.buckets.empty() ? QString("No notes yet")
                                                   : QString("%1 %2; arrow keys read each one")
                                                         .arg(_series.buckets.size())
                                                         .arg(_series.weekly ? "weeks" : "months"));
  update();
}

// Painting, hit testing and the tip's position all start from this rectangle, so they agree after
// a resize. It must measure with the font paintEvent uses, or the legend's last row and the plot
// could overlap.
QRect MoodChart::plotArea() const {
  const QFontMetrics fm(sizedFont(fontSizes::chartAxis));
  const int top = legendPlaces(fm, width()).back().y() + fm.height() + 12;
  return rect().adjusted(kLeft, top, -kRight, -kBottom);
}

int MoodChart::bucketAt(QPoint pos) const {
  const QRect plot = plotArea();
  const int n = int(_series.buckets.size());
  if (n == 0 || !plot.contains(pos)) return -1;
  // With 12 bars over 600 pixels, a point 130 pixels in gives 130 * 12 / 600 = 2.6, so bar 2. The
  // clamp keeps the result a valid index at the edges.
  return std::clamp(int((pos.x() - plot.left()) * n / double(plot.width())), 0, n - 1);
}

QString MoodChart::bucketText(int index) const {
  // setCurrent passes -1 when no bar is chosen and relies on getting an empty text back.
  if (index < 0 || index >= int(_series.buckets.size())) return {};
  const MoodBucket& b = _series.buckets[size_t(index)];
  QString text = QString::fromStdString(bucketLabel(b, _series.weekly)) + ": " + QString::number(b.notes) +
                 (b.notes == 1 ? " note" : " notes");
  QStringList parts;
  for (size_t i = 0; i < kEmotionCount; ++i)
    if (b.emotions[i]) parts << QString::fromStdString(emotionName(kEmotionLabels[i])) + " " + QString::number(b.emotions[i]);
  if (!parts.isEmpty()) text += "; " + parts.join(", ");
  // A negative share means the bar has no sentiment to report, so the percentage is left out
  // instead of shown as 0.
  if (b.positiveShare() >= 0) text += "; " + QString::fromStdString(percentText(b.positiveShare())) + " positive";
  return text;
}

void MoodChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect plot = plotArea();
  const QFont small = sizedFont(fontSizes::chartAxis);
  p.setFont(small);
  const QFontMetrics fm(small);
  const int n = int(_series.buckets.size());
  // Past this check n is at least 1, which the division into slots needs.
  if (n == 0 || plot.width() < 10 || plot.height() < 10) {
    p.setPen(color(colors::secondaryText));
    p.drawText(rect(), Qt::AlignCenter, "No notes yet");
    return;
  }
  const auto legend = legendPlaces(fm, width());
  for (size_t i = 0; i <= kEmotionCount; ++i) {
    const QRect swatch(legend[i].x(), legend[i].y() + (fm.height() - kSwatch) / 2, kSwatch, kSwatch);
    if (i < kEmotionCount) {
      p.fillRect(swatch, color(colors::emotion[i]));
    } else {
      p.setPen(QPen(color(colors::primary), 2));
      p.drawLine(swatch.left(), swatch.center().y(), swatch.right(), swatch.center().y());
    }
    p.setPen(color(colors::secondaryText));
    p.drawText(QPoint(swatch.right() + 5, legend[i].y() + fm.ascent()), legendName(i));
  }
  // Starts at 1 so that top is never 0, even when no note has an emotion; yOf divides by it.
  int highest = 1;
  for (const auto& b : _series.buckets) highest = std::max(highest, b.emotionTotal());
  const int step = niceStep(highest);
  // Rounds up to a whole step with integer division: 37 with step 10 gives 46 / 10 * 10 = 40, so
  // the tallest bar stays inside the grid.
  const int top = (highest + step - 1) / step * step;
  auto yOf = [&](double count) { return plot.bottom() - count * plot.height() / top; };

  // Grid and the count scale on the left; the share scale on the right.
  for (int v = 0; v <= top; v += step) {
    const int y = int(std::lround(yOf(v)));
    p.setPen(color(colors::chartGrid));
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(color(colors::secondaryText));
    p.drawText(QRect(0, y - fm.height() / 2, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v));
  }
  // These labels span the full plot height whatever the counts are, and use the text pen left by
  // the last pass of the grid loop.
  for (int share : {0, 50, 100}) {
    const int y = int(std::lround(plot.bottom() - share / 100.0 * plot.height()));
    p.drawText(QRect(plot.right() + 6, y - fm.height() / 2, kRight - 6, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(share) + " %");
  }

  const double slot = plot.width() / double(n);
  const double barWidth = std::max(1.0, slot * 0.7);
  // Painted before the bars and the line so that it lies behind them.
  if (_current >= 0) p.fillRect(QRectF(plot.left() + _current * slot, plot.top(), slot, plot.height()), color(colors::chartHover));
  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const MoodBucket& b = _series.buckets[size_t(i)];
    const double x = plot.left() + i * slot + (slot - barWidth) / 2;
    // Running total of the emotions already stacked. Counts of 3 and 2 fill 0 to 3 and then 3 to 5
    // on the count scale.
    double below = 0;
    for (size_t e = 0; e < kEmotionCount; ++e) {
      if (!b.emotions[e]) continue;
      const double y0 = yOf(below), y1 = yOf(below + b.emotions[e]);
      p.setBrush(color(colors::emotion[e]));
      p.drawRect(QRectF(x, y1, barWidth, y0 - y1));
      below += b.emotions[e];
    }
  }

  // Share of positive notes, broken where a bar has no sentiment at all.
  QPen line(color(colors::primary), 2);
  p.setPen(line);
  p.setBrush(color(colors::primary));
  QPointF previous;
  // False at the start and after a gap: the next point then gets only its dot, and no line is
  // drawn from a stale previous.
  bool joined = false;
  for (int i = 0; i < n; ++i) {
    const double share = _series.buckets[size_t(i)].positiveShare();
    if (share < 0) {
      joined = false;
      continue;
    }
    const QPointF at(plot.left() + (i + 0.5) * slot, plot.bottom() - share * plot.height());
    if (joined) p.drawLine(previous, at);
    p.drawEllipse(at, 2.5, 2.5);
    previous = at;
    joined = true;
  }

  // Bar labels, as many as fit without overlapping.
  p.setPen(color(colors::secondaryText));
  // Grows to the smallest stride whose slots are as wide as a label. With 20 pixel slots and 68
  // pixel labels it stops at 4, since three slots give only 60.
  int every = 1;
  int widest = 0;
  for (const MoodBucket& b : _series.buckets)
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(bucketLabel(b, _series.weekly))));
  const int labelWidth = widest + 12;
  while (every * slot < labelWidth) ++every;
  for (int i = 0; i < n; i += every) {
    const QRectF cell(plot.left() + i * slot - labelWidth / 2.0 + slot / 2, plot.bottom() + 4, labelWidth, fm.height());
    p.drawText(cell, Qt::AlignHCenter | Qt::AlignTop,
               QString::fromStdString(bucketLabel(_series.buckets[size_t(i)], _series.weekly)));
  }
}

// Mouse, keyboard, leave and tooltip events all end here, so highlight, tip and accessible
// description change together. The repaint is skipped when the index is unchanged, but the tip is
// still shown again.
void MoodChart::setCurrent(int index, bool showTip) {
  if (index != _current) {
    _current = index;
    update();
  }
  const QString text = bucketText(index);
  if (showTip && index >= 0) {
    const QRect plot = plotArea();
    const double slot = plot.width() / double(_series.buckets.size());
    QPoint at(int(plot.left() + (index + 0.5) * slot), plot.top() + plot.height() / 3);
    QToolTip::showText(mapToGlobal(at), text, this);
  } else if (index < 0) {
    QToolTip::hideText();
  }
  setAccessibleDescription(text);
}

void MoodChart::mouseMoveEvent(QMouseEvent* event) { setCurrent(bucketAt(event->position().toPoint()), true); }

void MoodChart::leaveEvent(QEvent*) { setCurrent(-1, false); }

void MoodChart::keyPressEvent(QKeyEvent* event) {
  const int n = int(_series.buckets.size());
  if (n && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    // With no bar chosen, either arrow starts at the last one. At the ends the clamp keeps the
    // current bar instead of wrapping round.
    int next = _current < 0 ? n - 1 : std::clamp(_current + (event->key() == Qt::Key_Left ? -1 : 1), 0, n - 1);
    setCurrent(next, true);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MoodChart::event(QEvent* event) {
  // Answers Qt's tooltip request with the bar under the pointer and reports it handled, so the
  // base class doesn't process it as well.
  if (event->type() == QEvent::ToolTip) {
    setCurrent(bucketAt(static_cast<QHelpEvent*>(event)->pos()), true);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace penwick
