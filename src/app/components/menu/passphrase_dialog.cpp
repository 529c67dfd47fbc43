// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/dialog_frame.h"
#include "components/menu/passphrase_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/menu/passphrase_actions.h"
#include "theme.h"

namespace penwick {

// The dialog holds no passphrase logic: PassphraseActions reads the state of `journal` and calls
// the window, and this class adds the explanation, the closing and the layout around it.
PassphraseDialog::PassphraseDialog(const std::filesystem::path& journal, QWidget* parent) : QDialog(parent) {
  setObjectName("passphraseDialog");
  QLabel* heading = titleDialog(this, "Passphrase");

  auto* about = new QLabel(
      "With a passphrase, the journal, its log and its backups are encrypted; without the passphrase or the "
      "recovery code nobody can read them. Exports stay plain text.",
      this);
  about->setWordWrap(true);
  _actions = new PassphraseActions(journal, this);
  // Each action asks in a dialog of its own, and may close the journal.
  connect(_actions, &PassphraseActions::actionChosen, this, &QDialog::accept);

  QPushButton* close = closeButton(this);
  // Made without a parent; addLayout() below hands it to the dialog's main layout, which then owns
  // it.
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(about);
  layout->addSpacing(8);
  layout->addWidget(_actions);
  layout->addSpacing(8);
  layout->addLayout(closeRow);
  setMinimumWidth(300);
  // The height comes from sizeHint(), so this has to follow the layout. Below the starting width
  // of 480 the action buttons may no longer fit in a row and then turn into a column.
  resize(480, sizeHint().height());
}

}  // namespace penwick
