// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/recovery_code_dialog.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "crypto/recovery_code.h"
#include "theme.h"

namespace penwick {

// Shows the code in a modal dialog that ends through its one button. Callers go through present,
// whose default blocks in exec() until the dialog is accepted. Escape and the window's close
// button both lead to reject(), which the class overrides to do nothing, so neither ends it.
std::function<void(QWidget*, const crypto::SecretBytes&)> RecoveryCodeDialog::present = [](QWidget* parent,
                                                                                       const crypto::SecretBytes& code) {
  RecoveryCodeDialog dialog(code, parent);
  dialog.exec();
};

RecoveryCodeDialog::RecoveryCodeDialog(const crypto::SecretBytes& code, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Your recovery code");
  setAccessibleName("Your recovery code");
  setModal(true);
  auto* heading = new QLabel("Write down this recovery code", this);
  heading->setFont(sizedFont(fontSizes::pageTitle, QFont::Medium, heading->font()));
  auto* text = new QLabel(
      "If you forget the passphrase, this code opens the journal and lets you choose a new passphrase. "
      "Keep it on paper, away from this computer. It is shown only now; while the journal is unlocked "
      "you can make a new one, and the old one stops working.",
      this);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setFixedWidth(400);

  const crypto::SecretBytes grouped = crypto::groupedRecoveryCode(code);
  // Read as Latin-1, one character for each byte, with the length given so that no closing zero is
  // needed.
  _code = new QLabel(QString::fromLatin1(grouped.view().data(), static_cast<int>(grouped.size())), this);
  _code->setObjectName("recoveryCode");
  // Built from the label's text, so it has to follow the line that sets it.
  _code->setAccessibleName("Recovery code " + _code->text());
  _code->setTextFormat(Qt::PlainText);
  // With the keyboard flag the code can be selected without a mouse too.
  _code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _code->setAlignment(Qt::AlignCenter);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  _code->setFont(sizedFont(fontSizes::pageTitle, QFont::Bold, mono));
  _code->setStyleSheet(QString("padding: 12px; background: %1;").arg(color(colors::panel).name()));

  _done = new QPushButton("I have written it down", this);
  _done->setAccessibleName("I have written it down");
  // Enter presses the default button, which gives the keyboard a way out although Escape has none.
  _done->setDefault(true);
  connect(_done, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  // Ties the window to the size its layout asks for, so the text wrapped at 400 pixels gets its
  // full height and the user cannot shrink it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(heading);
  layout->addWidget(text);
  layout->addWidget(_code);
  layout->addWidget(_done, 0, Qt::AlignRight);
}

}  // namespace penwick
