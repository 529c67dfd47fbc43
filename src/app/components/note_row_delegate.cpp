/*
 * Draws a row of the notes list: an emotion icon on the left, and the title above the subtitle
 * beside it. All content comes from the model's roles at paint time, so the delegate keeps no
 * state of its own. One helper computes the icon's area for both painting and tooltips, which
 * keeps the hover area on the drawn icon. The row height is fixed, and texts that are too long are
 * elided rather than wrapped.
 */
#include "components/note_row_delegate.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "components/common_ui.h"
#include "components/emotion_icon.h"
#include "components/notes_list.h"

namespace penwick {

namespace {
constexpr int kPadX = 10, kPadY = 2, kIconSlot = 32, kGap = 12;

QRect iconSlot(const QRect& row) {
  // The extra 1 at the bottom keeps the content clear of the border line that paint() draws there.
  const QRect content = row.adjusted(kPadX, kPadY, -kPadX, -kPadY - 1);
  return QRect(content.left(), content.top(), kIconSlot, content.height());
}
}  // namespace

void NoteRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect r = option.rect;
  const bool selected = index.data(NotesListModel::SelectedRole).toBool();
  // Paired with restore() at the end: the painter is shared with other rows, so font and pen must
  // not leak into them.
  p->save();
  if (selected) p->fillRect(r, color(colors::panel));
  // Keyboard position, kept discreet so it never reads as the open note.
  if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus())
    p->fillRect(r, color(colors::keyboardRow));
  // QRect's bottom() is the last pixel row inside the rectangle, so the line stays within this
  // row. It is drawn after the fills, which would cover it.
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color(colors::border));

  const QRect content = r.adjusted(kPadX, kPadY, -kPadX, -kPadY - 1);
  QVariant emotion = index.data(NotesListModel::EmotionRole);
  // A note without an emotion gives an invalid QVariant, passed on as nullopt rather than as an
  // empty name.
  EmotionIcon icon = getEmotionIcon(emotion.isValid() ? std::optional(emotion.toString().toStdString()) : std::nullopt);
  p->setFont(iconFont(fontSizes::rowIcon));
  p->setPen(color(icon.color));
  p->drawText(iconSlot(r), Qt::AlignCenter, glyphText(icon.glyph));

  const QColor textColor = color(selected ? colors::text : colors::secondaryText);
  // In a row 200 wide starting at 0, the content spans 10 to 189, the text starts at 10 + 32 + 12
  // = 54, and its width is 135. A very narrow row would go negative, hence the max with 0 below.
  const int textLeft = content.left() + kIconSlot + kGap;
  const int textWidth = std::max(0, content.right() - textLeft);
  const QFont titleFont = sizedFont(fontSizes::rowTitle, QFont::DemiBold, option.font);
  const QFont subFont = sizedFont(fontSizes::rowSubtitle, std::nullopt, option.font);
  QFontMetrics tm(titleFont), sm(subFont);
  const int block = tm.height() + 2 + sm.height();
  // Centres both lines as one block: line heights of 18 and 14 make 34, so content 40 high leaves
  // 3 above.
  const int top = content.top() + (content.height() - block) / 2;
  p->setPen(textColor);
  p->setFont(titleFont);
  p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              tm.elidedText(index.data(NotesListModel::TitleRole).toString(), Qt::ElideRight, textWidth));
  p->setFont(subFont);
  p->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              sm.elidedText(index.data(NotesListModel::SubtitleRole).toString(), Qt::ElideRight, textWidth));
  p->restore();
}

bool NoteRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  // The tooltip names the emotion, so it belongs to the icon alone.
  if (event->type() == QEvent::ToolTip && !iconSlot(option.rect).contains(event->pos())) {
    QToolTip::hideText();
    // Reports the event as handled, so the base class does not show the tooltip over the text.
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kRowHeight}; }

}  // namespace penwick
