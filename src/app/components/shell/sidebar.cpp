// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/sidebar.h"

#include <QFocusEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "base/paths.h"
#include "components/shell/common_ui.h"

namespace penwick {

namespace {
constexpr int kHeaderImageHeight = 100;
constexpr int kHeaderPadding = 16;
constexpr int kItemHeight = 56;
constexpr int kIconSize = fontSizes::navigationIcon;
constexpr int kIconColumn = Sidebar::kCollapsedWidth;  // icons stay centred in the collapsed rail
constexpr int kToggleSize = 40;

// The static is filled on the first call and kept for the rest of the run, so only the first paint
// reads the file. A pixmap needs the application object, which a paint event has. If the file
// cannot be loaded the pixmap stays null, and the header then paints nothing.
const QPixmap& sidebarImage() {
  static const QPixmap image(QString::fromStdString((assetRoot() / "assets" / "images" / "icon.png").string()));
  return image;
}

// The program's icon, 100 px high with 16 px around it, shrunk to the rail's width.
class SidebarHeader : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override {
    return QSize(Sidebar::kCollapsedWidth, kHeaderImageHeight + 2 * kHeaderPadding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QPixmap& image = sidebarImage();
    if (image.isNull()) return;
    // At the collapsed width of 70 the box is 38 wide and 100 high, so a square image is drawn 38
    // by 38. At 200 the box is 168 wide and the same image reaches 100 by 100, growing as the rail
    // slides open.
    QRectF box(kHeaderPadding, kHeaderPadding, width() - 2 * kHeaderPadding, kHeaderImageHeight);
    if (box.width() <= 0) return;
    QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(box.center());
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, image, image.rect());
  }
};

void paintSelection(QPainter& p, const QRectF& rect) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A soft shadow: a few widening, fading outlines below the shape.
  for (int i = 4; i >= 1; --i) {
    // The largest outline comes first and the smaller ones overlap it. For i = 4 the left edge
    // moves out 2, the top down 3, the right out 2 and the bottom down 5; for i = 1 these are 0.5,
    // 1.5, 0.5 and 2.
    QRectF s = rect.adjusted(-i / 2.0, 1 + i / 2.0, i / 2.0, 1 + i);
    p.setPen(Qt::NoPen);
    p.setBrush(color(colors::railShadow));
    p.drawRoundedRect(s, 12 + i / 2.0, 12 + i / 2.0);
  }
  QLinearGradient shade(rect.topLeft(), rect.topRight());
  shade.setColorAt(0, color(colors::panel));
  shade.setColorAt(1, color(colors::background));
  QColor frame = color(colors::action);
  frame.setAlphaF(0.37);
  p.setBrush(shade);
  p.setPen(QPen(frame, 1));
  // The half-pixel inset keeps the 1 px frame inside the rectangle and on whole pixels, where it
  // stays sharp.
  p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.restore();
}
}  // namespace

QString getTitleByIndex(int index) {
  // Both ends are checked, so -1 or 3 gets the fixed text instead of a read outside the three
  // entries.
  if (index >= 0 && index < int(std::size(kSidebarEntries))) return kSidebarEntries[index].label;
  return "Not found page";
}

SidebarItem::SidebarItem(int index, const SidebarEntry& entry, QWidget* parent)
    : QAbstractButton(parent), _index(index), _entry(entry) {
  setText(entry.label);
  setAccessibleName(entry.label);
  // The tooltip still names the page while the rail is collapsed and the label is not painted.
  setToolTip(entry.label);
  // Reachable by keyboard; a click does not pull the focus out of the editor.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarItem::setSelected(bool selected) {
  // Sidebar::sync() calls this for every item on each change; only an item whose state differs
  // repaints.
  if (selected == _selected) return;
  _selected = selected;
  update();
}

void SidebarItem::setLabelOpacity(qreal opacity) {
  opacity = qBound(0.0, opacity, 1.0);
  // The fuzzy comparison matches 0 only with 0 itself, so the last step to a fully hidden label is
  // not skipped.
  if (qFuzzyCompare(opacity, _labelOpacity)) return;
  _labelOpacity = opacity;
  update();
}

// The ring marks keyboard navigation only, not the focus a window hands out on activation.
void SidebarItem::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
}

void SidebarItem::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  _keyboardFocus = false;
  update();
}

QSize SidebarItem::sizeHint() const { return QSize(Sidebar::kCollapsedWidth, kItemHeight); }

void SidebarItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A row 56 high gets a shape 48 high, which leaves 8 px between the shapes of neighbouring rows.
  const QRectF box(8, 4, width() - 16, height() - 8);
  if (_selected) paintSelection(p, box);
  QColor ink = color(colors::text);
  if (!_selected) ink.setAlphaF(0.7);
  if (_keyboardFocus) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(colors::primary), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
    p.restore();
  }
  // The icon is centred in the first 70 px, not in the item's width, so it stays put while the
  // rail widens.
  paintGlyph(p, QRectF((kIconColumn - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
             _entry.glyph, ink, kIconSize, _entry.rotation);
  if (_labelOpacity <= 0) return;
  QColor labelInk = ink;
  // The two fades multiply: an unselected item at 0.7 with its label half faded in is drawn at
  // 0.35.
  labelInk.setAlphaF(ink.alphaF() * _labelOpacity);
  p.setFont(sizedFont(fontSizes::sidebarItem, _selected ? QFont::DemiBold : QFont::Normal, font()));
  p.setPen(labelInk);
  // The text starts at 62 and ends 8 px before the right edge, level with the selection shape: 130
  // px wide less 8 of margin, so 122, on a rail of 200.
  QRectF textBox(kIconColumn - 8, 0, width() - kIconColumn - 8, height());
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

// A rail width of -1 matches no real width, so the first setRailWidth() takes effect.
// _extendedShown starts equal to the controller's state, which sends the first sync() down the
// path without animation. The controller is only pointed to and must outlive the sidebar's use of
// it.
Sidebar::Sidebar(SidebarController* controller, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _railWidth(-1),
      _extendedShown(controller->extended()) {
  setObjectName("sidebar");
  setAccessibleName("Sidebar");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color(colors::background));
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  column->addWidget(new SidebarHeader(this));
  for (int i = 0; i < int(std::size(kSidebarEntries)); ++i) {
    auto* item = new SidebarItem(i, kSidebarEntries[i], this);
    connect(item, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    column->addWidget(item);
    _items.append(item);
  }
  column->addStretch(1);
  column->addWidget(makeDivider(this));
  column->addSpacing(8);

  _toggleRow = new QWidget(this);
  _toggleRow->setFixedHeight(kToggleSize);
  _toggle = new QToolButton(_toggleRow);
  _toggle->setAccessibleName("Toggle sidebar");
  _toggle->setToolTip("Collapse or extend the sidebar");
  _toggle->setAutoRaise(true);
  _toggle->setFocusPolicy(Qt::TabFocus);
  _toggle->setFixedSize(kToggleSize, kToggleSize);
  _toggle->setIconSize(QSize(kIconSize, kIconSize));
  // The click changes only the controller; the rail's look follows through its changed signal and
  // sync().
  connect(_toggle, &QToolButton::clicked, this, [this] { _controller->setExtended(!_controller->extended()); });
  column->addWidget(_toggleRow);

  // The animation finds the property by this name, which must match the Q_PROPERTY, and calls
  // setRailWidth() at each step.
  _animation = new QPropertyAnimation(this, "railWidth", this);
  _animation->setDuration(kAnimationMs);
  _animation->setEasingCurve(QEasingCurve::InOutCubic);

  connect(controller, &SidebarController::changed, this, &Sidebar::sync);
  // sync() uses the items, the toggle and the animation, so it must come after all of them are
  // built.
  sync();
}

void Sidebar::setRailWidth(int width) {
  if (width == _railWidth) return;
  _railWidth = width;
  setFixedWidth(width);
  // This is 0 at 70 px and 1 at 200. At 161 px it is 0.7, which gives the labels an opacity of
  // 0.4; up to 135 px they stay hidden.
  const qreal opacity = qreal(width - kCollapsedWidth) / (kExtendedWidth - kCollapsedWidth);
  // Labels appear only once there is room for them.
  for (auto* item : _items) item->setLabelOpacity(opacity < 0.5 ? 0 : (opacity - 0.5) * 2);
  emit railWidthChanged(width);
}

void Sidebar::choose(int index) {
  if (index == 0) {
    std::fputs("Home\n", stdout);
    // Output to a pipe is buffered, so without the flush a reader could wait long for the line.
    std::fflush(stdout);
  }
  _controller->selectIndex(index);
}

void Sidebar::sync() {
  for (auto* item : _items) item->setSelected(item->index() == _controller->selectedIndex());
  const bool extended = _controller->extended();
  _toggle->setIcon(glyphIcon(extended ? glyphs::kArrowLeft : glyphs::kArrowRight, color(colors::text), kIconSize));
  placeToggle();
  // This is also the way taken when only the selected page changed. A slide in progress is then
  // left to finish rather than jumping to its end.
  if (extended == _extendedShown) {
    // First build: no animation.
    if (_animation->state() != QAbstractAnimation::Running) setRailWidth(extended ? kExtendedWidth : kCollapsedWidth);
    return;
  }
  _extendedShown = extended;
  _animation->stop();
  // Starting from the present width lets a toggle in mid-slide turn back from where the rail is.
  _animation->setStartValue(_railWidth);
  _animation->setEndValue(extended ? kExtendedWidth : kCollapsedWidth);
  // Only a visible rail is worth animating.
  if (isVisible()) {
    _animation->start();
  } else {
    setRailWidth(extended ? kExtendedWidth : kCollapsedWidth);
  }
}

void Sidebar::placeToggle() {
  const int y = 0;
  // On a row 200 wide the extended position is 148; on one 70 wide the collapsed position is 15.
  // The state is already the new one while the width is still sliding, so x can fall below 0 on a
  // narrow row and is held at 0.
  const int x = _controller->extended() ? _toggleRow->width() - kToggleSize - 12 : (_toggleRow->width() - kToggleSize) / 2;
  _toggle->move(qMax(0, x), y);
}

void Sidebar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The row's width follows the rail's, so the button is placed again at each step of a slide.
  placeToggle();
}

}  // namespace penwick
