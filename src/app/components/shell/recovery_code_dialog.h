// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows a new recovery code, once, until the user says it is written down.
#include <QDialog>

#include <functional>

#include "crypto/secret_bytes.h"

class QLabel;
class QPushButton;

namespace penwick {

class RecoveryCodeDialog : public QDialog {
  Q_OBJECT
 public:
  RecoveryCodeDialog(const crypto::SecretBytes& code, QWidget* parent = nullptr);
  QLabel* codeLabel() const { return _code; }
  QPushButton* writtenDownButton() const { return _done; }

  // Shows the dialog and waits for "I have written it down"; replaced by tests.
  static std::function<void(QWidget* parent, const crypto::SecretBytes& code)> present;

 protected:
  // Escape does not close it: the code would be gone unseen.
  void reject() override {}

 private:
  QLabel* _code;
  QPushButton* _done;
};

}  // namespace penwick
