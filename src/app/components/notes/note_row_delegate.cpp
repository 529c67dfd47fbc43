// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/note_row_delegate.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <QHash>

#include <algorithm>
#include <array>

#include "components/notes/notes_list.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"

namespace penwick {

namespace {
constexpr int kPadX = 10, kPadY = 2, kIconSlot = 32, kGap = 12;

// The widest date of each form for a font in the display locale, measured once.
std::array<int, std::size(kDateForms)> widestDates(const QFont& font) {
  static QHash<QString, std::array<int, std::size(kDateForms)>> cache;
  const QString key = font.key() + QLatin1Char('|') + QString::fromStdString(displayLocaleName());
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  std::array<int, std::size(kDateForms)> widths{};
  const QFontMetrics metrics(font);
  const auto samples = widestDateSamples();
  for (std::size_t f = 0; f < widths.size(); ++f)
    for (DateTime t : samples)
      widths[f] = std::max(widths[f], metrics.horizontalAdvance(QString::fromStdString(formatDate(t, kDateForms[f]))));
  return *cache.insert(key, widths);
}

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
  const int textWidth = NoteRowDelegate::textWidth(r.width());
  const QFont titleFont = sizedFont(fontSizes::rowTitle, QFont::DemiBold, option.font);
  const QFont subFont = sizedFont(fontSizes::rowSubtitle, std::nullopt, option.font);
  QFontMetrics tm(titleFont), sm(subFont);
  const int block = tm.height() + 2 + sm.height();
  const int top = content.top() + (content.height() - block) / 2;
  p->setPen(textColor);
  p->setFont(titleFont);
  // A date too long for the column loses its weekday, then its month's name,
  // before it loses its time; every row the same.
  QString title = index.data(NotesListModel::OwnTitleRole).toString();
  if (title.isEmpty()) {
    const DateTime created{std::chrono::microseconds{index.data(NotesListModel::CreatedAtRole).toLongLong()}};
    title = QString::fromStdString(formatDate(created, dateForm(textWidth, titleFont)));
  }
  p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              tm.elidedText(title, Qt::ElideRight, textWidth));
  p->setFont(subFont);
  const QRect subRect(textLeft, top + tm.height() + 2, textWidth, sm.height());
  // As much of the first line as the row has room for.
  const QString subtitle = sm.elidedText(index.data(NotesListModel::FirstLineRole).toString(), Qt::ElideRight, textWidth);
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

DateForm NoteRowDelegate::dateForm(int width, const QFont& titleFont) {
  const auto widths = widestDates(titleFont);
  for (std::size_t f = 0; f < widths.size(); ++f)
    if (widths[f] <= width) return kDateForms[f];
  return kDateForms[std::size(kDateForms) - 1];
}

int NoteRowDelegate::textWidth(int rowWidth) {
  // The content box's right edge, less the icon slot and the gap after it.
  return std::max(0, rowWidth - 1 - 2 * kPadX - kIconSlot - kGap);
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kRowHeight}; }

}  // namespace penwick
