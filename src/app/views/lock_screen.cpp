// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/lock_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "components/shell/common_ui.h"
#include "components/shell/secret_dialog.h"
#include "penwick.h"
#include "provider/journal_passphrase.h"
#include "theme.h"

namespace penwick {

// Asks for the journal's passphrase and tries it on a pool thread, so the window keeps responding.
// unlock hands the secret to the worker, which posts the outcome back to the GUI thread. Success
// leads to showOpening and the unlocked signal, as the recovery dialog does; a wrong passphrase
// starts a countdown that tick shows each second. The wait is one second per wrong try in a row,
// at most 30: the third gives 3, the fortieth 30. setBusy derives what is enabled from _busy,
// _secondsLeft and the typed text, so it must run after a change to one of them.
int LockScreen::waitAfter(int failures) { return std::clamp(failures, 0, 30); }

LockScreen::LockScreen(std::filesystem::path journal, QWidget* parent)
    : QWidget(parent), _journal(std::move(journal)) {
  setObjectName("lockScreen");
  setAccessibleName("Journal locked");
  auto* glyph = new QLabel(this);
  glyph->setPixmap(glyphIcon(glyphs::kLock, color(colors::secondaryText), fontSizes::headline).pixmap(
      fontSizes::headline, fontSizes::headline));
  glyph->setAlignment(Qt::AlignCenter);
  glyph->setFixedHeight(fontSizes::headline + 8);
  glyph->setAccessibleName("Locked");
  auto* heading = new QLabel("Your journal is locked", this);
  heading->setObjectName("heading");
  heading->setFont(sizedFont(fontSizes::pageTitle, QFont::Medium, heading->font()));
  heading->setAlignment(Qt::AlignCenter);
  auto* hint = new QLabel("Type the passphrase to open it.", this);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);

  _passphrase = new QLineEdit(this);
  _passphrase->setObjectName("passphrase");
  _passphrase->setAccessibleName("Passphrase");
  _passphrase->setPlaceholderText("Passphrase");
  _passphrase->setEchoMode(QLineEdit::Password);
  connect(_passphrase, &QLineEdit::returnPressed, this, &LockScreen::unlock);
  // Unlock depends on whether the field is empty, so each edit works out the buttons again without
  // changing the busy state.
  connect(_passphrase, &QLineEdit::textChanged, this, [this] { setBusy(_busy); });

  _unlock = new QPushButton("Unlock", this);
  _unlock->setObjectName("unlock");
  _unlock->setAccessibleName("Unlock");
  _unlock->setDefault(true);
  connect(_unlock, &QPushButton::clicked, this, &LockScreen::unlock);

  _message = new QLabel(this);
  _message->setObjectName("message");
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setAlignment(Qt::AlignCenter);
  _message->hide();

  _recovery = new QPushButton(QString::fromUtf8("Use recovery code…"), this);
  _recovery->setObjectName("useRecoveryCode");
  _recovery->setAccessibleName(QString::fromUtf8("Use recovery code…"));
  _recovery->setFlat(true);
  connect(_recovery, &QPushButton::clicked, this, &LockScreen::useRecoveryCode);

  _wait = new QTimer(this);
  _wait->setInterval(1000);
  // The count drops before tick reads it. After a third wrong try the page shows 3 at once, then 2
  // and 1, and at 0 tick stops the timer.
  connect(_wait, &QTimer::timeout, this, [this] {
    --_secondsLeft;
    tick();
  });

  auto* column = new QWidget(this);
  column->setMaximumWidth(360);
  auto* inner = new QVBoxLayout(column);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(12);
  inner->addWidget(glyph);
  inner->addWidget(heading);
  inner->addWidget(hint);
  inner->addSpacing(8);
  inner->addWidget(_passphrase);
  inner->addWidget(_unlock);
  inner->addWidget(_message);
  inner->addSpacing(8);
  inner->addWidget(_recovery, 0, Qt::AlignHCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 0, 24, 0);
  // With 1 part of the spare height above and 2 below, the column sits a third of the way down,
  // not in the middle.
  layout->addStretch(1);
  layout->addWidget(column, 0, Qt::AlignHCenter);
  layout->addStretch(2);
  // Comes last because it touches the field and both buttons. The field is still empty, so Unlock
  // starts disabled.
  setBusy(false);
}

void LockScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A disabled field cannot take the keyboard focus, as while a passphrase is being tried.
  if (_passphrase->isEnabled()) _passphrase->setFocus(Qt::OtherFocusReason);
}

void LockScreen::setBusy(bool busy) {
  _busy = busy;
  const bool waiting = _secondsLeft > 0;
  _passphrase->setEnabled(!busy);
  // Only Unlock waits for the countdown; the field stays enabled so the next passphrase can be
  // typed meanwhile.
  _unlock->setEnabled(!busy && !waiting && !_passphrase->text().isEmpty());
  _recovery->setEnabled(!busy);
}

void LockScreen::say(const QString& text, bool problem) {
  _message->setText(text);
  _message->setAccessibleName(text);
  _message->setStyleSheet(QString("color: %1;").arg(color(problem ? colors::error : colors::secondaryText).name()));
  _message->setVisible(!text.isEmpty());
}

void LockScreen::unlock() {
  // Return in the field calls this directly, past the disabled button, so the same conditions are
  // tested again.
  if (_busy || _secondsLeft > 0 || _passphrase->text().isEmpty()) return;
  // The pool's callable must be copyable; through the shared pointer all its copies hold one
  // secret, and the reset below reaches it.
  auto passphrase = std::make_shared<crypto::SecretBytes>(takeSecret(_passphrase));
  setBusy(true);
  say("Unlocking…", false);
  QPointer<LockScreen> self(this);
  // The worker gets its own copy of the path and uses no member of the page, which may be deleted
  // while it runs.
  QThreadPool::globalInstance()->start([self, passphrase, journal = _journal] {
    enum { Opened, Wrong, Failed } outcome = Opened;
    QString why;
    try {
      unlockJournal(journal, *passphrase);
    } catch (const WrongSecret&) {
      outcome = Wrong;
    } catch (const std::exception& e) {
      outcome = Failed;
      why = QString::fromStdString(e.what());
    }
    passphrase->reset();
    // Queued on qApp, which outlives the page, so the answer runs on the GUI thread. Only there is
    // self tested and used.
    QMetaObject::invokeMethod(
        qApp,
        [self, outcome, why] {
          if (!self) return;
          if (outcome == Opened) {
            self->_failures = 0;
            self->showOpening();
            emit self->unlocked();
            return;
          }
          // Must precede tick, which passes _busy on, and setFocus, which needs the field enabled.
          self->setBusy(false);
          // A failure other than a wrong passphrase neither counts as a try nor starts a wait.
          if (outcome == Failed) {
            self->say("The journal cannot be unlocked: " + why, true);
            return;
          }
          self->_secondsLeft = waitAfter(++self->_failures);
          self->tick();
          self->_wait->start();
          self->_passphrase->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
  });
}

void LockScreen::tick() {
  const QString wrong = "That passphrase does not open this journal.";
  if (_secondsLeft > 0) {
    say(wrong + (_secondsLeft == 1 ? QString(" Try again in 1 second.")
                                   : QString(" Try again in %1 seconds.").arg(_secondsLeft)),
        true);
  } else {
    _wait->stop();
    say(wrong, true);
  }
  // Once the count reaches 0, this is what enables Unlock again, if something is typed.
  setBusy(_busy);
}

void LockScreen::showOpening() {
  // The recovery code can succeed during a countdown; a timer left running would write the
  // wrong-passphrase message over this one.
  _wait->stop();
  _secondsLeft = 0;
  setBusy(true);
  say("Opening the journal…", false);
}

void LockScreen::useRecoveryCode() {
  SecretDialog dialog(
      "Use recovery code",
      "Type the recovery code you wrote down when you locked the journal, and choose a new passphrase. "
      "The code keeps working until you make a new one.",
      {{"Recovery code", SecretDialog::Kind::Code},
       {"New passphrase", SecretDialog::Kind::New},
       {"Repeat the new passphrase", SecretDialog::Kind::Repeat}},
      "Unlock", this);
  // The secrets are read by position: 0 is the recovery code, 1 the new passphrase. The fields
  // listed above must keep that order.
  dialog.setWork([journal = _journal](std::vector<crypto::SecretBytes>& secrets) {
    changePassphrase(journal, secrets[0], true, secrets[1], Penwick::newSecretCost);
  });
  // Cancelling leaves the page as it was, with a running countdown going on.
  if (dialog.exec() != QDialog::Accepted) return;
  showOpening();
  emit unlocked();
}

}  // namespace penwick
