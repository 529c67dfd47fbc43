// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page of a journal locked with a passphrase: the passphrase, Unlock, and
// the recovery code for a passphrase that is lost. A wrong passphrase is said
// so, and each wrong try makes the next one wait a moment longer.
#include <QWidget>

#include <filesystem>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace penwick {

class LockScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LockScreen(std::filesystem::path journal, QWidget* parent = nullptr);

  QLineEdit* passphraseField() const { return _passphrase; }
  QPushButton* unlockButton() const { return _unlock; }
  QPushButton* recoveryButton() const { return _recovery; }
  QLabel* message() const { return _message; }

  // Seconds the next try waits after `failures` wrong passphrases in a row.
  static int waitAfter(int failures);

  // Between a key that opens and the journal shown (the models may still be
  // loading): the page says so and takes nothing more.
  void showOpening();

 public slots:
  void unlock();
  void useRecoveryCode();

 signals:
  // The journal's key is known now.
  void unlocked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setBusy(bool busy);
  void say(const QString& text, bool problem);
  void tick();

  std::filesystem::path _journal;
  QLineEdit* _passphrase;
  QPushButton* _unlock;
  QPushButton* _recovery;
  QLabel* _message;
  QTimer* _wait;
  int _failures = 0;
  int _secondsLeft = 0;
  bool _busy = false;
};

}  // namespace penwick
