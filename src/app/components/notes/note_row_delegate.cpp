#include "components/notes/note_row_delegate.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

#include "components/notes/notes_list.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"

namespace penwick {

namespace {
constexpr int kPadX = 10, kPadY = 2, kIconSlot = 32, kGap = 12;

QRect iconSlot(const QRect& row) {
  const QRect content = row.adjusted(kPadX, kPadY, -kPadX, -kPadY - 1);
  return QRect(content.left(), content.top(), kIconSlot, content.height());
}
}  // namespace

void NoteRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect r = option.rect;
  const bool selected = index.data(NotesListModel::SelectedRole).toBool();
  p->save();
  if (selected) p->fillRect(r, color(colors::panel));
  // Keyboard position, kept discreet so it never reads as the open note.
  if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus() &&
      option.widget->property("keyboardRow").toBool())
    p->fillRect(r, color(colors::keyboardRow));
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color(colors::border));

  const QRect content = r.adjusted(kPadX, kPadY, -kPadX, -kPadY - 1);
  QVariant emotion = index.data(NotesListModel::EmotionRole);
  EmotionIcon icon = getEmotionIcon(emotion.isValid() ? std::optional(emotion.toString().toStdString()) : std::nullopt);
  p->setFont(iconFont(fontSizes::rowIcon));
  p->setPen(color(icon.color));
  p->drawText(iconSlot(r), Qt::AlignCenter, glyphText(icon.glyph));

  const QColor textColor = color(selected ? colors::text : colors::secondaryText);
  const int textLeft = content.left() + kIconSlot + kGap;
  const int textWidth = std::max(0, content.right() - textLeft);
  const QFont titleFont = sizedFont(fontSizes::rowTitle, QFont::DemiBold, option.font);
  const QFont subFont = sizedFont(fontSizes::rowSubtitle, std::nullopt, option.font);
  QFontMetrics tm(titleFont), sm(subFont);
  const int block = tm.height() + 2 + sm.height();
  const int top = content.top() + (content.height() - block) / 2;
  p->setPen(textColor);
  p->setFont(titleFont);
  // A date too long for the column loses its weekday, then its month's name,
  // before it loses its time.
  QString title = index.data(NotesListModel::TitleRole).toString();
  for (int shorter : {NotesListModel::ShortTitleRole, NotesListModel::NumericTitleRole})
    if (tm.horizontalAdvance(title) > textWidth) title = index.data(shorter).toString();
  p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              tm.elidedText(title, Qt::ElideRight, textWidth));
  p->setFont(subFont);
  const QRect subRect(textLeft, top + tm.height() + 2, textWidth, sm.height());
  const QString subtitle = sm.elidedText(index.data(NotesListModel::SubtitleRole).toString(), Qt::ElideRight, textWidth);
  const QVariantList matches = index.data(NotesListModel::MatchesRole).toList();
  if (matches.isEmpty()) {
    p->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  } else {
    // The words the search matched, marked; elision only cuts the end, so the
    // positions before the cut hold.
    QList<QTextLayout::FormatRange> marks;
    for (const QVariant& m : matches) {
      QPoint range = m.toPoint();
      if (range.x() >= subtitle.size()) break;
      QTextLayout::FormatRange mark;
      mark.start = range.x();
      mark.length = std::min<int>(range.y(), static_cast<int>(subtitle.size()) - range.x());
      mark.format.setBackground(color(colors::searchMatch));
      mark.format.setForeground(color(colors::text));
      marks.append(mark);
    }
    QTextLayout layout(subtitle, subFont);
    layout.setFormats(marks);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textWidth);
    layout.endLayout();
    layout.draw(p, QPointF(subRect.left(), subRect.top() + (subRect.height() - line.height()) / 2));
  }
  p->restore();
}

bool NoteRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  // The tooltip names the emotion, so it belongs to the icon alone.
  if (event->type() == QEvent::ToolTip && !iconSlot(option.rect).contains(event->pos())) {
    QToolTip::hideText();
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kRowHeight}; }

}  // namespace penwick
