// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Passphrase…": whether the journal is encrypted, the actions that fit, and
// when it locks by itself.
#include <QDialog>

#include <filesystem>

namespace penwick {

class PassphraseActions;

class PassphraseDialog : public QDialog {
  Q_OBJECT
 public:
  PassphraseDialog(const std::filesystem::path& journal, QWidget* parent = nullptr);

  PassphraseActions* actions() const { return _actions; }

 private:
  PassphraseActions* _actions;
};

}  // namespace penwick
