// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/secret_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cstring>
#include <exception>
#include <memory>

#include "provider/journal_passphrase.h"
#include "theme.h"

namespace penwick {

// Collects typed secrets, checks them at every edit and hands them on as SecretBytes. run()
// empties the fields through takeSecret, then either accepts at once or gives the secrets to the
// work on a pool thread. The outcome returns to the GUI thread as a queued call, which accepts the
// dialog or opens the fields for another try. _busy spans that wait, and both check() and run()
// return at once while it is set.
crypto::SecretBytes takeSecret(QLineEdit* field) {
  QByteArray utf8 = field->text().toUtf8();
  crypto::SecretBytes secret = crypto::SecretBytes::copyOf(std::string_view(utf8.constData(), utf8.size()));
  // The copies this code made go; the toolkit's own text buffer is given back empty.
  std::memset(utf8.data(), 0, static_cast<std::size_t>(utf8.size()));
  field->clear();
  return secret;
}

// Keeps what follows the last ": ", so "/a/b.sqlite: wrong passphrase" becomes "Wrong passphrase."
// An empty error becomes a lone ".", so in run() an exception without a message still counts as a
// failure.
QString errorSentence(const QString& error) {
  QString s = error;
  const int colon = s.lastIndexOf(": ");
  if (colon >= 0) s = s.mid(colon + 2);
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s.endsWith('.') ? s : s + ".";
}

SecretDialog::SecretDialog(const QString& title, const QString& explanation, std::vector<Field> fields,
                           const QString& action, QWidget* parent)
    : QDialog(parent), _asked(std::move(fields)) {
  setWindowTitle(title);
  setAccessibleName(title);
  setModal(true);
  auto* text = new QLabel(explanation, this);
  text->setObjectName("explanation");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setFixedWidth(400);

  auto* form = new QFormLayout;
  // _fields is filled in the order of _asked; check() uses one index for both.
  for (const Field& field : _asked) {
    auto* edit = new QLineEdit(this);
    edit->setAccessibleName(field.name);
    edit->setEchoMode(field.kind == Kind::Code ? QLineEdit::Normal : QLineEdit::Password);
    if (field.kind == Kind::Code) edit->setPlaceholderText("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX");
    connect(edit, &QLineEdit::textChanged, this, &SecretDialog::check);
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      // _action is created after this loop; the handler reads the member only when Return is
      // pressed.
      if (_action->isEnabled()) run();
    });
    form->addRow(field.name, edit);
    _fields.push_back(edit);
  }

  _message = new QLabel(this);
  _message->setObjectName("message");
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setStyleSheet(QString("color: %1;").arg(color(colors::error).name()));
  _message->hide();

  _action = new QPushButton(action, this);
  _action->setObjectName("action");
  _action->setAccessibleName(action);
  _action->setDefault(true);
  connect(_action, &QPushButton::clicked, this, &SecretDialog::run);
  _cancel = new QPushButton("Cancel", this);
  _cancel->setAccessibleName("Cancel");
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(_cancel);
  buttons->addWidget(_action);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  // Tall enough for the wrapped explanation at its width.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(text);
  layout->addLayout(form);
  layout->addWidget(_message);
  layout->addLayout(buttons);
  // The fields are still empty, so this leaves the button disabled from the start.
  check();
}

void SecretDialog::check() {
  // Keeps an edit signal from replacing the "Working…" message or enabling the button.
  if (_busy) return;
  QString problem;
  bool complete = true;
  for (std::size_t i = 0; i < _fields.size(); ++i) {
    const QString text = _fields[i]->text();
    complete = complete && !text.isEmpty();
    // An empty field is unfinished rather than wrong, and only the first problem found is shown.
    if (text.isEmpty() || !problem.isEmpty()) continue;
    if (_asked[i].kind == Kind::New) {
      const QByteArray utf8 = text.toUtf8();
      auto weak = weakPassphrase(crypto::SecretBytes::copyOf(std::string_view(utf8.constData(), utf8.size())));
      if (weak) problem = errorSentence(QString::fromStdString(*weak));
    } else if (_asked[i].kind == Kind::Repeat && i > 0 && text != _fields[i - 1]->text() &&
               text.size() >= _fields[i - 1]->text().size()) {
      problem = "The two passphrases differ.";
    }
  }
  _message->setText(problem);
  _message->setAccessibleName(problem);
  _message->setVisible(!problem.isEmpty());
  // Compared again without regard to length, so a half-typed repeat keeps the button disabled even
  // while no message shows.
  bool repeatsMatch = true;
  for (std::size_t i = 1; i < _fields.size(); ++i)
    if (_asked[i].kind == Kind::Repeat) repeatsMatch = repeatsMatch && _fields[i]->text() == _fields[i - 1]->text();
  _action->setEnabled(complete && problem.isEmpty() && repeatsMatch);
}

std::vector<crypto::SecretBytes> SecretDialog::takeSecrets() {
  std::vector<crypto::SecretBytes> secrets;
  // Clearing a field emits textChanged, so check() runs here and disables the action.
  for (QLineEdit* field : _fields) secrets.push_back(takeSecret(field));
  return secrets;
}

void SecretDialog::run() {
  if (_busy || !_action->isEnabled()) return;
  // Shared because the worker and the queued reply both hold the secrets, whether or not the
  // dialog still exists.
  auto secrets = std::make_shared<std::vector<crypto::SecretBytes>>(takeSecrets());
  if (!_work) {
    // Without work the secrets are stored before accept(), so they are ready when the dialog
    // returns.
    _secrets = std::move(*secrets);
    accept();
    return;
  }
  _busy = true;
  for (QLineEdit* field : _fields) field->setEnabled(false);
  _action->setEnabled(false);
  _cancel->setEnabled(false);
  _message->setText("Working…");
  _message->setStyleSheet(QString("color: %1;").arg(color(colors::secondaryText).name()));
  _message->show();
  // Becomes null if the dialog is destroyed during the work. The worker uses its own copy of _work
  // and leaves `self` to the reply, which tests it on the GUI thread.
  QPointer<SecretDialog> self(this);
  QThreadPool::globalInstance()->start([self, secrets, work = _work] {
    QString error;
    // An exception must not escape into the thread pool; its text travels back in `error`, where
    // empty means success.
    try {
      work(*secrets);
    } catch (const std::exception& e) {
      error = errorSentence(QString::fromStdString(e.what()));
    }
    // Widgets belong to the GUI thread, so the reply is queued there through qApp, which does not
    // depend on the dialog's life.
    QMetaObject::invokeMethod(
        qApp,
        [self, secrets, error] {
          if (!self) return;
          // Must come before check() below, which does nothing while _busy is set.
          self->_busy = false;
          self->_cancel->setEnabled(true);
          for (QLineEdit* field : self->_fields) field->setEnabled(true);
          self->_message->setStyleSheet(QString("color: %1;").arg(color(colors::error).name()));
          if (error.isEmpty()) {
            // Moved before the signal, so a slot on workFinished can already read secrets().
            self->_secrets = std::move(*secrets);
            emit self->workFinished(true);
            self->accept();
            return;
          }
          // With the fields emptied, check() clears and hides the message, so the error has to be
          // set after it. The button stays disabled until the fields are filled again.
          self->check();
          self->_message->setText(error);
          self->_message->setAccessibleName(error);
          self->_message->show();
          if (!self->_fields.empty()) self->_fields.front()->setFocus();
          emit self->workFinished(false);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace penwick
