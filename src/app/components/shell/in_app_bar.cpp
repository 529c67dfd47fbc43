// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/in_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "components/shell/bar_style.h"
#include "components/shell/emotion_icon.h"
#include "shortcuts.h"

namespace penwick {

// Lays out heading, stretch and add button in a row of fixed height, over a background painted in
// paintEvent. The click handler reads _onAdd at the moment of the click, so setOnAdd needs no new
// connection and an empty function makes the click do nothing.
InAppBar::InAppBar(const QString& heading, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent), _onAdd(std::move(onAdd)) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 4, 0);
  row->setSpacing(0);

  _heading = new QLabel(heading, this);
  styleBarHeading(_heading);
  row->addWidget(_heading);
  row->addStretch(1);

  _add = makeIconButton(glyphs::kPlus, QStringLiteral("Add note"), this);
  describeShortcut(_add, ShortcutId::kNewNote);
  connect(_add, &QAbstractButton::clicked, this, [this] {
    if (_onAdd) _onAdd();
  });
  row->addWidget(_add);
}

QAbstractButton* InAppBar::addIconButton(char32_t glyph, const QString& accessibleName) {
  auto* button = makeIconButton(glyph, accessibleName, this);
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Taking the index of _add each time puts the new button directly before it: adding A and then B
  // gives A, B, add.
  row->insertWidget(row->indexOf(_add), button);
  return button;
}

void InAppBar::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), color(colors::panel));
}

}  // namespace penwick
