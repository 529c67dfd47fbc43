// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/notice_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/shell/bar_style.h"
#include "theme.h"

namespace penwick {

// Keeps a column of notices, with _rows holding the widgets and callback for each key. showNotice
// builds a row the first time a key is used and afterwards only replaces its texts and callback.
// The bar starts hidden and hides again when the last row goes, so it takes no room while empty.
NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this)) {
  setObjectName("noticeBar");
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(1);
  hide();
}

void NoticeBar::showNotice(const QString& key, const QString& text, const QString& button,
                           std::function<void()> onButton) {
  // A new key gets an empty Row here, and its null widget is the sign that the row has still to be
  // built.
  Row& row = _rows[key];
  if (!row.widget) {
    row.widget = new QWidget(this);
    row.widget->setAutoFillBackground(true);
    QPalette p = row.widget->palette();
    p.setColor(QPalette::Window, color(colors::notice));
    p.setColor(QPalette::WindowText, color(colors::text));
    row.widget->setPalette(p);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(12, 4, 8, 4);
    row.label = new QLabel(row.widget);
    row.label->setTextFormat(Qt::PlainText);
    row.label->setWordWrap(true);
    line->addWidget(row.label, 1);
    row.button = makeTextButton(button, row.widget);
    line->addWidget(row.button);
    connect(row.button, &QAbstractButton::clicked, this, [this, key] {
      auto it = _rows.find(key);
      if (it == _rows.end()) return;
      // Moved out before removeNotice erases the Row that owns it. Running it last also lets the
      // callback show a new notice under the same key without losing it at once.
      auto action = std::move(it->second.onButton);
      removeNotice(key);
      if (action) action();
    });
    _column->addWidget(row.widget);
  }
  row.label->setText(text);
  row.label->setAccessibleName(text);
  row.button->setText(button);
  row.button->setAccessibleName(button);
  row.button->setToolTip(button);
  row.onButton = std::move(onButton);
  show();
}

void NoticeBar::removeNotice(const QString& key) {
  auto it = _rows.find(key);
  if (it == _rows.end()) return;
  // Deletion is put off because this can run inside the clicked signal of the row's own button;
  // hide() takes the row off the screen meanwhile.
  it->second.widget->deleteLater();
  it->second.widget->hide();
  _rows.erase(it);
  if (_rows.empty()) hide();
}

QString NoticeBar::noticeText(const QString& key) const {
  auto it = _rows.find(key);
  return it == _rows.end() ? QString() : it->second.label->text();
}

QAbstractButton* NoticeBar::button(const QString& key) const {
  auto it = _rows.find(key);
  return it == _rows.end() ? nullptr : it->second.button;
}

}  // namespace penwick
