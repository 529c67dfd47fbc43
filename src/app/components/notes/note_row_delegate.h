// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the notes list (the list tile): emotion icon, title and excerpt,
// painted from the model's roles in the theme's colours.
#include <QStyledItemDelegate>

#include "base/display_text.h"

namespace penwick {

class NoteRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 60;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The one form every row's date takes in a text column `width` wide: the
  // fullest whose longest date fits, else the shortest (elided). One form for
  // all rows, so dates never mix forms down the list.
  static DateForm dateForm(int width, const QFont& titleFont);
  // The width of the text beside the icon in a row `rowWidth` wide.
  static int textWidth(int rowWidth);
};

}  // namespace penwick
