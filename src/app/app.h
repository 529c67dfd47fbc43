// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The themed window content: sidebar and page area side by side on wide
// windows; a header bar with a menu button and a drawer on narrow ones.
#include <QPointer>
#include <QWidget>

#include "sidebar_controller.h"
#include "startup.h"

class QLabel;
class QPropertyAnimation;
class QToolButton;

namespace penwick {

class HomeScreen;
class Sidebar;
class StoreScope;

// The narrow window's title bar.
class HeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderBar(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const;
  QToolButton* menuButton() const { return _menu; }

 signals:
  void menuRequested();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QToolButton* _menu;
  QLabel* _title;
};

// A panel that slides in from the left over a dimmed window; a click beside it
// closes it.
class Drawer : public QWidget {
  Q_OBJECT
 public:
  Drawer(SidebarController* controller, QWidget* parent);
  void open();
  void close();
  // Closes at once, without sliding out.
  void hideNow();
  bool isOpen() const { return _open; }
  Sidebar* sidebar() const { return _sidebar; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void placePanel(int x);

  QWidget* _panel;
  Sidebar* _sidebar;
  QPropertyAnimation* _slide;
  QPointer<QWidget> _focusBefore;
  bool _open = false;
};

class PenwickApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSmallScreenWidth = 600;

  PenwickApp(StartupValues values, StoreScope* scope, QWidget* parent = nullptr);

  SidebarController* sidebarController() const { return _controller; }
  bool isSmallScreen() const { return _isSmallScreen; }
  HeaderBar* header() const { return _header; }
  // The sidebar of the row (shown on wide windows only).
  Sidebar* sidebar() const { return _sidebar; }
  Drawer* drawer() const { return _drawer; }
  HomeScreen* homeScreen() const { return _home; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void applyLayout();

  SidebarController* _controller;
  HeaderBar* _header;
  Sidebar* _sidebar;
  HomeScreen* _home;
  Drawer* _drawer;
  bool _isSmallScreen = false;
};

}  // namespace penwick
