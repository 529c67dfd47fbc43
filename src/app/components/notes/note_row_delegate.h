#pragma once
// One row of the notes list (the list tile): emotion icon, title and excerpt,
// painted from the model's roles in the theme's colours.
#include <QStyledItemDelegate>

namespace penwick {

class NoteRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 60;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace penwick
