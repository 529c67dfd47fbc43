// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/passphrase_actions.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "penwick.h"
#include "provider/journal_passphrase.h"
#include "theme.h"

namespace penwick {

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. The combo box takes its rows in this order, and refresh() falls back to row 0, so 0
// minutes has to stay first.
const std::vector<int>& PassphraseActions::autoLockMinutes() {
  static const std::vector<int> minutes = {0, 5, 15, 30, 60};
  return minutes;
}

namespace {
// Gives the row text for an idle time: 0 is "Never", 60 is "After 1 hour", and 15 is "After 15
// minutes".
QString describe(int minutes) {
  if (minutes == 0) return "Never";
  if (minutes == 60) return "After 1 hour";
  return QString("After %1 minutes").arg(minutes);
}

QPushButton* actionButton(const char* text, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setAccessibleName(QString::fromUtf8(text));
  return b;
}
}  // namespace

PassphraseActions::PassphraseActions(std::filesystem::path journal, QWidget* parent)
    : QWidget(parent), _journal(std::move(journal)) {
  setObjectName("passphraseActions");
  _state = new QLabel(this);
  _state->setObjectName("passphraseState");
  _state->setWordWrap(true);
  QPalette quiet = _state->palette();
  quiet.setColor(QPalette::WindowText, color(colors::secondaryText));
  _state->setPalette(quiet);

  _lock = actionButton("Lock with a passphrase…", this);
  _lock->setToolTip("Encrypt the journal, its log and its backups with a passphrase");
  _change = actionButton("Change passphrase…", this);
  _remove = actionButton("Remove passphrase…", this);
  _remove->setToolTip("Store the journal without encryption again");
  _newCode = actionButton("New recovery code…", this);
  _newCode->setToolTip("Make a recovery code in place of the old one");
  // Pairs the buttons with the window's member functions, so that one loop can connect them all. A
  // new action needs its pair here and its button in the layout, resizeEvent() and refresh()
  // lists.
  const std::pair<QPushButton*, void (Penwick::*)()> actions[] = {
      {_lock, &Penwick::lockWithPassphrase},
      {_change, &Penwick::changePassphrase},
      {_remove, &Penwick::removePassphrase},
      {_newCode, &Penwick::makeNewRecoveryCode},
  };
  for (auto [button, action] : actions)
    connect(button, &QPushButton::clicked, this, [this, action] {
      // The window is looked up at the click, not at construction, when this widget may not be
      // inside it yet. The signal is sent after the action returns and also when no window was
      // found, so this widget has to survive the action.
      if (auto* root = Penwick::of(this)) (root->*action)();
      emit actionChosen();
    });

  _autoLockLabel = new QLabel("Lock when idle:", this);
  _autoLock = new QComboBox(this);
  _autoLock->setObjectName("autoLock");
  _autoLock->setAccessibleName("Lock when idle");
  _autoLock->setToolTip("Lock the journal after this long without typing or clicking");
  // The minutes travel as item data, so the handler below never has to parse the visible text.
  for (int minutes : autoLockMinutes()) _autoLock->addItem(describe(minutes), minutes);
  _autoLockLabel->setBuddy(_autoLock);
  // `activated` fires for a choice by the user, not for setCurrentIndex(), so refresh() can set
  // the row without writing the value back to the window.
  connect(_autoLock, &QComboBox::activated, this, [this](int index) {
    if (auto* root = Penwick::of(this)) root->setAutoLockMinutes(_autoLock->itemData(index).toInt());
  });

  // A plain QBoxLayout, because resizeEvent() changes its direction while it is in use.
  _buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  for (QPushButton* b : {_lock, _change, _remove, _newCode}) _buttons->addWidget(b, 0, Qt::AlignLeft);
  _buttons->addStretch(1);
  auto* idle = new QHBoxLayout;
  idle->addWidget(_autoLockLabel);
  idle->addWidget(_autoLock);
  idle->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_state);
  layout->addLayout(_buttons);
  layout->addLayout(idle);
  // Last, because it reads and writes the widgets made above.
  refresh();
}

void PassphraseActions::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Adds up the width a single row would need. One spacing is counted per button, the last
  // included: three buttons of 150 with spacing 6 need 468, so at width 460 they stand in a
  // column.
  int row = 0;
  for (QPushButton* b : {_lock, _change, _remove, _newCode})
    if (b->isVisibleTo(this)) row += b->sizeHint().width() + _buttons->spacing();
  _buttons->setDirection(row > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// The journal may have gained or lost its passphrase while this was hidden, so the state is read
// anew before the widget appears.
void PassphraseActions::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

void PassphraseActions::refresh() {
  JournalLock lock = JournalLock::Plain;
  try {
    // If this throws, `lock` keeps its starting value and the widget shows the state of a plain
    // journal.
    lock = journalLock(_journal);
  } catch (const std::exception&) {
  }
  const bool locked = lock != JournalLock::Plain;
  _state->setText(locked ? "This journal is encrypted with a passphrase." : "This journal is not encrypted.");
  _state->setAccessibleName(_state->text());
  _lock->setVisible(!locked);
  // The casts give the list a single element type, without which the loop would not compile.
  for (QWidget* w : {static_cast<QWidget*>(_change), static_cast<QWidget*>(_remove),
                     static_cast<QWidget*>(_newCode), static_cast<QWidget*>(_autoLockLabel),
                     static_cast<QWidget*>(_autoLock)})
    w->setVisible(locked);
  if (auto* root = Penwick::of(this)) {
    // findData() gives -1 for a value that is not offered, such as 10; row 0 is then shown, and
    // the window's own setting is left alone.
    const int at = _autoLock->findData(root->autoLockMinutes());
    _autoLock->setCurrentIndex(at >= 0 ? at : 0);
  }
}

}  // namespace penwick
