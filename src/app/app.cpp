// SPDX-License-Identifier: GPL-3.0-or-later
#include "app.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/shell/common_ui.h"
#include "components/shell/keyboard_shortcuts.h"
#include "components/shell/sidebar.h"
#include "shortcuts.h"
#include "views/home_screen.h"

namespace penwick {

namespace {
constexpr int kHeaderHeight = 56;
constexpr int kDrawerSlideMs = 200;
}  // namespace

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent) {
  setObjectName("headerBar");
  setFixedHeight(kHeaderHeight);
  setAutoFillBackground(true);
  // A copy of the palette is changed and set back, so the other roles stay as they were. The
  // Window colour is painted only because autoFillBackground is on; without it the parent would
  // show through.
  QPalette p = palette();
  p.setColor(QPalette::Window, color(colors::background));
  p.setColor(QPalette::WindowText, color(colors::text));
  setPalette(p);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 16, 0);
  row->setSpacing(16);
  _menu = new QToolButton(this);
  _menu->setAccessibleName("Open menu");
  _menu->setToolTip("Open menu");
  _menu->setAutoRaise(true);
  _menu->setFixedSize(40, 40);
  _menu->setIconSize(QSize(fontSizes::navigationIcon, fontSizes::navigationIcon));
  _menu->setIcon(glyphIcon(glyphs::kBars, color(colors::text), fontSizes::navigationIcon));
  connect(_menu, &QToolButton::clicked, this, &HeaderBar::menuRequested);
  _title = new QLabel(this);
  _title->setObjectName("title");
  _title->setFont(sizedFont(fontSizes::pageTitle, QFont::Medium, _title->font()));
  row->addWidget(_menu);
  // The stretch of 1 gives the title all the width the button leaves, which keeps the button at
  // the left edge.
  row->addWidget(_title, 1);
}

void HeaderBar::setTitle(const QString& title) {
  _title->setText(title);
  _title->setAccessibleName(title);
}

QString HeaderBar::title() const { return _title->text(); }

void HeaderBar::paintEvent(QPaintEvent*) {
  // The bar shares the window's colour; a rule in the border colour sets it off.
  QPainter p(this);
  p.fillRect(0, height() - 1, width(), 1, color(colors::border));
}

// The drawer covers its whole parent and draws the dimming and the shadow itself; only the child
// panel with the sidebar moves. It starts hidden and closed.
Drawer::Drawer(SidebarController* controller, QWidget* parent) : QWidget(parent) {
  setObjectName("drawer");
  setAccessibleName("Navigation drawer");
  // Lets open() put the focus on the drawer itself, so Escape reaches keyPressEvent() before any
  // control in the panel has been chosen.
  setFocusPolicy(Qt::StrongFocus);
  _panel = new QWidget(this);
  auto* layout = new QHBoxLayout(_panel);
  layout->setContentsMargins(0, 0, 0, 0);
  _sidebar = new Sidebar(controller, _panel);
  layout->addWidget(_sidebar);
  _panel->resize(_sidebar->railWidth(), height());
  // The panel sits in no layout, so its width has to follow the sidebar by hand. The repaint moves
  // the shadow, which the drawer draws at the panel's right edge.
  connect(_sidebar, &Sidebar::railWidthChanged, this, [this](int width) {
    _panel->resize(width, height());
    update();
  });
  _slide = new QPropertyAnimation(_panel, "pos", this);
  _slide->setDuration(kDrawerSlideMs);
  _slide->setEasingCurve(QEasingCurve::OutCubic);
  connect(_slide, &QPropertyAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // This fires at the end of a slide in either direction; _open tells them apart, so only a
  // finished slide out hides the drawer.
  connect(_slide, &QPropertyAnimation::finished, this, [this] {
    if (!_open) hideNow();
  });
  hide();
}

void Drawer::open() {
  if (_open) return;
  _open = true;
  // Has to be read before setFocus() below, which would make the drawer its own place to return
  // to.
  _focusBefore = QApplication::focusWidget();
  setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus();
  _slide->stop();
  _slide->setStartValue(QPoint(-_panel->width(), 0));
  _slide->setEndValue(QPoint(0, 0));
  _slide->start();
}

// Starts from the panel's present position, so closing halfway through the slide in does not jump:
// a panel at x = -80 goes on left from -80. The drawer stays visible until the slide ends and
// hideNow() runs.
void Drawer::close() {
  if (!_open) return;
  _open = false;
  _slide->stop();
  _slide->setStartValue(_panel->pos());
  _slide->setEndValue(QPoint(-_panel->width(), 0));
  _slide->start();
}

void Drawer::hideNow() {
  _open = false;
  _slide->stop();
  // Asked before hide(), since hiding a widget takes the focus from it and its children.
  // isAncestorOf() does not count the drawer itself, hence the second test.
  const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
  hide();
  // The keyboard goes back where it was, or to the page the drawer chose.
  if (!hadFocus) return;
  // _focusBefore is a QPointer and turns null if its widget was deleted while the drawer was open;
  // a widget on a page now hidden is passed over too.
  if (_focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus(Qt::OtherFocusReason);
  else parentWidget()->setFocus(Qt::OtherFocusReason);
}

bool Drawer::focusNextPrevChild(bool next) { return focusWithin(this, next); }

void Drawer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // _open turns false as soon as close() is called, so the closing colour is used during the whole
  // slide out.
  p.fillRect(rect(), color(_open ? colors::scrimOpen : colors::scrimClosing));
  // The panel casts a short shadow on the dimmed page.
  const int edge = _panel->geometry().right() + 1;
  // QRect::right() is the last column inside the panel, so a 200 pixel wide panel at x = 0 gives
  // edge 200, and the shadow fades out over columns 200 to 211.
  QLinearGradient shadow(edge, 0, edge + 12, 0);
  shadow.setColorAt(0, color(colors::drawerShadow));
  shadow.setColorAt(1, Qt::transparent);
  p.fillRect(QRect(edge, 0, 12, height()), shadow);
}

// Presses the panel's widgets leave unhandled also arrive here, so the position decides whether
// the click was beside the panel.
void Drawer::mousePressEvent(QMouseEvent* event) {
  if (!_panel->geometry().contains(event->position().toPoint())) close();
}

void Drawer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Drawer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only the height follows the drawer; the width belongs to the sidebar's rail.
  _panel->resize(_panel->width(), height());
}

PenwickApp::PenwickApp(StartupValues values, StoreScope* scope, QWidget* parent) : QWidget(parent) {
  setObjectName("penwickApp");
  setPalette(penwickPalette());
  setAutoFillBackground(true);
  // One controller serves the sidebar in the row, the drawer's sidebar and the pages, so they
  // share one selected index.
  _controller = new SidebarController(this);
  _isSmallScreen = width() < kSmallScreenWidth;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _header = new HeaderBar(this);
  column->addWidget(_header);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  _sidebar = new Sidebar(_controller, this);
  row->addWidget(_sidebar);
  _home = new HomeScreen(_controller, _isSmallScreen, std::move(values), scope, this);
  row->addWidget(_home, 1);
  column->addLayout(row, 1);
  // Created after the others and kept out of the layouts, so it can lie over the whole window;
  // resizeEvent() and open() set its geometry.
  _drawer = new Drawer(_controller, this);

  connect(_header, &HeaderBar::menuRequested, _drawer, &Drawer::open);
  connect(_controller, &SidebarController::changed, this,
          [this] { _header->setTitle(getTitleByIndex(_controller->selectedIndex())); });
  // The signal above reports later changes only, so the first title is set by hand. The first
  // layout is applied directly for the same reason: resizeEvent() acts only when the width crosses
  // the limit.
  _header->setTitle(getTitleByIndex(_controller->selectedIndex()));
  applyLayout();

  // From any page: a new note with the cursor in it, or the search field.
  bindShortcut(ShortcutId::kNewNote, this, _home, [this] { _home->addNote(); });
  bindShortcut(ShortcutId::kSearch, this, _home, [this] { _home->focusSearch(); });
  bindShortcut(ShortcutId::kKeyboardShortcuts, this, this, [this] { KeyboardShortcuts::showFor(window()); });
}

void PenwickApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _drawer->setGeometry(rect());
  const bool small = width() < kSmallScreenWidth;
  // Only crossing the limit changes the layout: 640 to 590 does, 590 to 500 does not, and exactly
  // 600 counts as wide.
  if (small == _isSmallScreen) return;
  _isSmallScreen = small;
  applyLayout();
}

void PenwickApp::applyLayout() {
  // The drawer belongs to the narrow layout; the wide one shows the sidebar.
  if (!_isSmallScreen && _drawer->isVisible()) _drawer->hideNow();
  _header->setVisible(_isSmallScreen);
  _sidebar->setVisible(!_isSmallScreen);
  _home->setSmallScreen(_isSmallScreen);
}

}  // namespace penwick
