// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two panes side by side on a wide window; on a narrow one the first pane
// alone, with the second opened as a page over the whole window whenever it
// has content of its own.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace penwick {

// A pane that can carry the page's close control in its own header while
// TwoColumns shows it as a page of its own.
class PagePane {
 public:
  virtual ~PagePane() = default;
  // An empty action: the pane is not on a page (any more).
  virtual void setPageCloseAction(std::function<void()> close) = 0;
};

struct TwoColumnsInputs {
  QWidget* pane1 = nullptr;
  QWidget* pane2 = nullptr;
  bool showPane2 = false;
  std::function<void()> onClosePane2Popup;
  double breakpoint = 800;
  int paneProportion = 30;
};

// Takes ownership of the panes it is given. A second pane that is replaced is
// deleted, unless it is on the open page: that one lives until the page closes.
class TwoColumns : public QWidget {
  Q_OBJECT
 public:
  explicit TwoColumns(TwoColumnsInputs inputs, QWidget* parent = nullptr);
  ~TwoColumns() override;

  // New inputs; renders again.
  void setInputs(TwoColumnsInputs inputs);

  // Whether the window is wider than the breakpoint (equal is not enough).
  bool canSplitPanes() const;
  bool popupClosed() const { return _popupClosed; }
  // The second-pane page while it is open, else null.
  QWidget* page() const { return _page; }
  QWidget* pageContent() const { return _pageContent; }
  // Closes the page as its close control does.
  void closePage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void render();
  void loadPane2Page();
  void _closePopup();
  void openPage();
  void watchWindow();
  void placePane2();
  void dropPane(QWidget* pane);

  TwoColumnsInputs _inputs;
  bool _popupClosed = true;
  bool _closeScheduled = false;
  QPointer<QWidget> _pane1;
  QPointer<QWidget> _pane2;
  QWidget* _slot2;  // holds the second pane beside the list
  QPointer<QWidget> _page;
  QPointer<QWidget> _pageContent;
  QPointer<QWidget> _focusBeforePage;
  QPointer<QWidget> _window;
};

}  // namespace penwick
