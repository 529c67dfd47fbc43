// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dialog that asks for passphrases (or a recovery code): a few words on what
// happens, one field per secret, and the button that does it. A new passphrase
// must be strong enough and typed twice alike before the button works. The
// work runs off the window's thread (a key takes half a second to derive); a
// wrong secret is said in the dialog, which stays open for another try.
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "crypto/secret_bytes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace penwick {

class SecretDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Kind {
    Current,  // a passphrase the journal has
    New,      // a new passphrase: checked for strength
    Repeat,   // the field before it, again
    Code,     // a recovery code: shown as typed
  };
  struct Field {
    QString name;  // the label and the accessible name
    Kind kind;
  };
  // Runs on a worker thread with the typed secrets, in field order; throws to
  // have its message shown.
  using Work = std::function<void(std::vector<crypto::SecretBytes>&)>;

  SecretDialog(const QString& title, const QString& explanation, std::vector<Field> fields, const QString& action,
               QWidget* parent = nullptr);

  // Without work, the dialog accepts at once with the secrets in secrets().
  void setWork(Work work) { _work = std::move(work); }
  // What was typed, once accepted (and the work done); the fields are emptied.
  std::vector<crypto::SecretBytes>& secrets() { return _secrets; }

  QLineEdit* field(int index) const { return _fields.at(static_cast<std::size_t>(index)); }
  QPushButton* actionButton() const { return _action; }
  QLabel* message() const { return _message; }

 signals:
  // The work has ended; the message says how when it failed.
  void workFinished(bool ok);

 private:
  void check();
  void run();
  std::vector<crypto::SecretBytes> takeSecrets();

  std::vector<Field> _asked;
  std::vector<QLineEdit*> _fields;
  QPushButton* _action;
  QPushButton* _cancel;
  QLabel* _message;
  Work _work;
  std::vector<crypto::SecretBytes> _secrets;
  bool _busy = false;
};

// The typed text of `field` as secret bytes; the field is emptied.
crypto::SecretBytes takeSecret(QLineEdit* field);

// An error as one sentence for a user: without the file it names first
// ("/…/default.sqlite: the passphrase …"), capitalised, with a full stop.
QString errorSentence(const QString& error);

}  // namespace penwick
