// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The navigation rail: the program's icon, one item per page and a button that
// collapses or extends it. Any number of sidebars may share one controller.
#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include "components/shell/common_ui.h"
#include "sidebar_controller.h"

class QPropertyAnimation;
class QToolButton;

namespace penwick {

struct SidebarEntry {
  const char* label;
  char32_t glyph;
  qreal rotation;
};

// The pages reachable from the sidebar, by index.
inline constexpr SidebarEntry kSidebarEntries[] = {
    {"Home", glyphs::kHouse, 0},
    {"Notes", glyphs::kBook, 0},
    {"Import", glyphs::kArrowsOpposed, 90},  // turned upright: one arrow up, one down
};

// "Home", "Notes", "Import", or "Not found page" for any other index.
QString getTitleByIndex(int index);

class SidebarItem : public QAbstractButton {
  Q_OBJECT
 public:
  SidebarItem(int index, const SidebarEntry& entry, QWidget* parent = nullptr);
  int index() const { return _index; }
  bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  // 0 while collapsed, 1 once extended; the label fades in between.
  void setLabelOpacity(qreal opacity);
  bool labelShown() const { return _labelOpacity > 0; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  int _index;
  SidebarEntry _entry;
  bool _selected = false;
  bool _keyboardFocus = false;
  qreal _labelOpacity = 1;
};

class Sidebar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int railWidth READ railWidth WRITE setRailWidth NOTIFY railWidthChanged)
 public:
  static constexpr int kCollapsedWidth = 70;
  static constexpr int kExtendedWidth = 200;
  static constexpr int kAnimationMs = 300;

  explicit Sidebar(SidebarController* controller, QWidget* parent = nullptr);

  int railWidth() const { return _railWidth; }
  void setRailWidth(int width);
  SidebarController* controller() const { return _controller; }
  SidebarItem* item(int index) const { return _items.value(index); }
  QToolButton* toggleButton() const { return _toggle; }

  // Runs the item's own action, then selects its page.
  void choose(int index);

 signals:
  void railWidthChanged(int width);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void sync();
  void placeToggle();

  SidebarController* _controller;
  QList<SidebarItem*> _items;
  QWidget* _toggleRow;
  QToolButton* _toggle;
  QPropertyAnimation* _animation;
  int _railWidth;
  bool _extendedShown;
};

}  // namespace penwick
