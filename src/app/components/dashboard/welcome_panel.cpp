// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/dashboard/welcome_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shortcuts.h"
#include "theme.h"

namespace penwick {

// Both callbacks are copied into the button connections, so the caller needn't keep them. Either
// may be empty; its button then does nothing.
WelcomePanel::WelcomePanel(std::function<void()> writeFirst, std::function<void()> importJournal, QWidget* parent)
    : DashboardCard(parent) {
  setObjectName("welcome");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Welcome to Penwick"), this);
  title->setFont(sizedFont(fontSizes::pageTitle, QFont::DemiBold, title->font()));
  title->setWordWrap(true);
  column->addWidget(title);
  for (const char* line : {"A private diary: what you write stays on this computer.",
                           "Penwick reads the mood of each entry here too, and counts the days you write."}) {
    auto* text = new QLabel(QString::fromUtf8(line), this);
    text->setWordWrap(true);
    text->setFont(sizedFont(fontSizes::rowSubtitle, std::nullopt, text->font()));
    // Changes one colour in a copy of the label's own palette, so its other colours stay as they
    // were.
    QPalette quiet = text->palette();
    quiet.setColor(QPalette::WindowText, color(colors::secondaryText));
    text->setPalette(quiet);
    column->addWidget(text);
  }
  column->addSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  _write = new QPushButton(QStringLiteral("Write your first entry"), this);
  _write->setAccessibleName(QStringLiteral("Write your first entry"));
  describeShortcut(_write, ShortcutId::kNewNote);
  _write->setDefault(true);
  _import = new QPushButton(QStringLiteral("Import a journal"), this);
  _import->setAccessibleName(QStringLiteral("Import a journal"));
  _import->setToolTip(QStringLiteral("Bring in the entries of an exported journal"));
  for (QPushButton* button : {_write, _import}) {
    button->setFont(sizedFont(fontSizes::barButton, QFont::DemiBold, button->font()));
    button->setMinimumHeight(36);
    // Measured after the font is set, since the text's width depends on it. The extra 36 pixels
    // leave about 18 on each side of the words.
    button->setMinimumWidth(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 36);
    row->addWidget(button);
  }
  // Takes up the spare width, so the buttons stay together at the left at their own size.
  row->addStretch(1);
  column->addLayout(row);
  // Passing `this` as the context ends the connection together with the panel.
  connect(_write, &QPushButton::clicked, this, [writeFirst] {
    // The check matters because calling an empty std::function throws.
    if (writeFirst) writeFirst();
  });
  connect(_import, &QPushButton::clicked, this, [importJournal] {
    if (importJournal) importJournal();
  });
}

}  // namespace penwick
