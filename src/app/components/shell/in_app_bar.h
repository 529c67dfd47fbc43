// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 40 px header bar of the notes list: a heading and an add button.
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace penwick {

class InAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;

  InAppBar(const QString& heading, std::function<void()> onAdd, QWidget* parent = nullptr);
  void setOnAdd(std::function<void()> onAdd) { _onAdd = std::move(onAdd); }
  QAbstractButton* addButton() const { return _add; }
  // One more icon button, before the add button.
  QAbstractButton* addIconButton(char32_t glyph, const QString& accessibleName);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onAdd;
  QLabel* _heading;
  QAbstractButton* _add;
};

}  // namespace penwick
