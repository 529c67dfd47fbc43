// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A short notice at the foot of a page ("Note deleted") with an Undo button;
// it goes away by itself after kShowMs.
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace penwick {

class UndoNotice : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 10000;
  explicit UndoNotice(QWidget* parent);
  // Shows `text`; Undo calls `onUndo` once and hides the notice.
  void showNotice(const QString& text, std::function<void()> onUndo);
  void dismiss();
  // Where the keyboard goes when the notice closes while it holds it (never
  // to whatever widget Qt would pick next, such as the sidebar).
  void setFocusReturn(QWidget* widget) { _focusReturn = widget; }

  QAbstractButton* undoButton() const { return _undo; }
  QLabel* label() const { return _label; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();

  QLabel* _label;
  QAbstractButton* _undo;
  QTimer* _timer;
  std::function<void()> _onUndo;
  QPointer<QWidget> _focusReturn;
};

}  // namespace penwick
