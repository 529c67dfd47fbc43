// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/two_columns.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "components/shell/bar_style.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"

namespace penwick {

namespace {

// The full-window page that shows the second pane on a narrow window.
class PageOverlay : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color(colors::background)); }
  // The page covers the window: Tab goes round its own controls only.
  bool focusNextPrevChild(bool next) override { return focusWithin(this, next); }
};

// A header with only the close control, for panes that have no header of their own.
QWidget* closeBar(QWidget* parent, std::function<void()> close) {
  auto* bar = new QWidget(parent);
  bar->setFixedHeight(40);
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, color(colors::panel));
  bar->setPalette(pal);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 4, 0);
  auto* button = makeIconButton(glyphs::kXmark, QStringLiteral("Close"), bar);
  // With the bar as context, the connection ends when the bar is deleted.
  QObject::connect(button, &QAbstractButton::clicked, bar, std::move(close));
  row->addWidget(button);
  row->addStretch(1);
  return bar;
}

// The work is tied to the context: if that object is destroyed first, Qt discards the call, so a
// lambda holding its pointer does not run late.
void post(QObject* context, std::function<void()> work) {
  // Posted events run in order, after the frame being built.
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace

TwoColumns::TwoColumns(TwoColumnsInputs inputs, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  _slot2 = new QWidget(this);
  auto* slotLayout = new QVBoxLayout(_slot2);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  // Ignoring the size hint leaves the width to the stretch factors alone, so a wide pane cannot
  // upset the proportion.
  _slot2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  setInputs(std::move(inputs));
}

// The content on an open page is the page's child and is deleted with it.
TwoColumns::~TwoColumns() {
  if (_window) _window->removeEventFilter(this);
  // The page lives on the window, not inside the layout.
  delete _page.data();
}

// Panes are compared by pointer: passing the same widget again keeps it in place with its state,
// while a different one, or null, drops the old.
void TwoColumns::setInputs(TwoColumnsInputs inputs) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  if (inputs.pane1 != _pane1) {
    if (_pane1) dropPane(_pane1);
    _pane1 = inputs.pane1;
    if (_pane1) {
      _pane1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
      row->insertWidget(0, _pane1);
      _pane1->show();
    }
  }
  if (row->indexOf(_slot2) < 0) row->addWidget(_slot2);
  if (inputs.pane2 != _pane2) {
    QWidget* old = _pane2;
    _pane2 = inputs.pane2;
    // A pane on the open page is left alone here; closePage() finds that it is no longer _pane2
    // and drops it then.
    if (old && old != _pageContent) dropPane(old);
    placePane2();
  }
  _inputs = std::move(inputs);
  render();
}

bool TwoColumns::canSplitPanes() const {
  const QWidget* w = _window ? _window.data() : window();
  return w->width() > _inputs.breakpoint;
}

void TwoColumns::render() {
  watchWindow();
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Setting a stretch lays the row out again even when it is unchanged.
  auto stretch = [row](QWidget* w, int value) {
    int i = row->indexOf(w);
    if (i >= 0 && row->stretch(i) != value) row->setStretch(i, value);
  };
  // With a proportion of 30 the stretches are 30 and 70. On a narrow window the slot is hidden and
  // the first pane takes the whole width.
  if (canSplitPanes()) {
    _closePopup();
    if (_pane1) stretch(_pane1, _inputs.paneProportion);
    stretch(_slot2, 100 - _inputs.paneProportion);
    _slot2->show();
  } else {
    loadPane2Page();
    if (_pane1) stretch(_pane1, 100);
    _slot2->hide();
  }
}

void TwoColumns::loadPane2Page() {
  if (!_inputs.showPane2 || !_popupClosed) return;
  // Set when the opening is asked for, not when it happens, so the many renders of one resize post
  // a single page. A close asked for meanwhile is queued behind the opening and finds the page
  // there.
  _popupClosed = false;
  post(this, [this] { openPage(); });
}

void TwoColumns::_closePopup() {
  if (_popupClosed || _closeScheduled) return;
  // Keeps a run of renders on a wide window from queuing more than one close.
  _closeScheduled = true;
  post(this, [this] {
    _closeScheduled = false;
    closePage();
  });
}

void TwoColumns::openPage() {
  QWidget* w = window();
  auto* page = new PageOverlay(w);
  page->setObjectName(QStringLiteral("notePage"));
  page->setAccessibleName(QStringLiteral("Note page"));
  page->setFocusPolicy(Qt::StrongFocus);
  page->setGeometry(w->rect());
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto close = [this] { closePage(); };
  _pageContent = _pane2;
  if (_pageContent) {
    // A pane that can show the close control itself gets the action; any other gets a bar above
    // it.
    if (auto* pagePane = dynamic_cast<PagePane*>(_pageContent.data())) {
      pagePane->setPageCloseAction(close);
    } else {
      column->addWidget(closeBar(page, close));
    }
    // Adding the pane to this layout moves it out of the slot: it is the same widget, not a copy.
    column->addWidget(_pageContent, 1);
    _pageContent->show();
  } else {
    column->addWidget(closeBar(page, close));
    column->addStretch(1);
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, close);

  // Noted before the page takes the focus, so closePage() can give it back.
  _focusBeforePage = QApplication::focusWidget();
  _page = page;
  page->show();
  page->raise();
  page->setFocus(Qt::OtherFocusReason);
}

void TwoColumns::closePage() {
  if (!_page) return;
  QWidget* page = _page;
  // Cleared first, so a second call during the closing returns at once. _pageContent must also be
  // null before placePane2(), which otherwise leaves the pane where it is.
  _page = nullptr;
  QWidget* content = _pageContent;
  _pageContent = nullptr;
  if (content) {
    if (auto* pagePane = dynamic_cast<PagePane*>(content)) pagePane->setPageCloseAction({});
    // The pane has to leave the page before the page is deleted, or it would be deleted as its
    // child.
    if (content == _pane2) {
      placePane2();  // back beside the list, the same pane with its text and cursor
    } else {
      dropPane(content);
    }
  }
  page->hide();
  // The close button or the Escape shortcut that led here belongs to the page, so the page is
  // deleted only once control is back in the event loop.
  page->deleteLater();
  if (_focusBeforePage && _focusBeforePage->isVisible()) _focusBeforePage->setFocus(Qt::OtherFocusReason);

  _popupClosed = true;
  // The owner is told only while the window is still narrow; a page closed because the window grew
  // has its pane beside the list instead. _popupClosed is already true, so the callback may lead
  // to a new page.
  if (!canSplitPanes() && _inputs.onClosePane2Popup) _inputs.onClosePane2Popup();
}

void TwoColumns::placePane2() {
  if (!_pane2 || _pane2 == _pageContent) return;
  _pane2->setParent(_slot2);
  _slot2->layout()->addWidget(_pane2);
  _pane2->show();
}

void TwoColumns::dropPane(QWidget* pane) {
  // It may be the widget whose click led here: delete it once that returns.
  pane->hide();
  pane->deleteLater();
}

void TwoColumns::watchWindow() {
  QWidget* w = window();
  // window() changes when the widget is moved to another parent, so the filter has to move along.
  if (w == _window) return;
  if (_window) _window->removeEventFilter(this);
  _window = w;
  _window->installEventFilter(this);
}

bool TwoColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Resize) {
    // The page is in no layout of the window and must be resized by hand.
    if (_page) _page->setGeometry(_window->rect());
    render();
  }
  return QWidget::eventFilter(watched, event);
}

bool TwoColumns::event(QEvent* event) {
  // Both events can mean a different window, and so another width to judge by.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) render();
  return QWidget::event(event);
}

}  // namespace penwick
