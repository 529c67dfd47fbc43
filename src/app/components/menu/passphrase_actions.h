// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's passphrase: "Lock with a passphrase…" for a plain journal;
// "Change passphrase…", "Remove passphrase…", "New recovery code…" and when
// to lock it by itself for one with a passphrase. The actions themselves are
// the window's (Penwick); the main menu's "Passphrase…" shows these buttons.
#include <QWidget>

#include <filesystem>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;

namespace penwick {

class PassphraseActions : public QWidget {
  Q_OBJECT
 public:
  explicit PassphraseActions(std::filesystem::path journal, QWidget* parent = nullptr);

  QPushButton* lockButton() const { return _lock; }
  QPushButton* changeButton() const { return _change; }
  QPushButton* removeButton() const { return _remove; }
  QPushButton* recoveryCodeButton() const { return _newCode; }
  QComboBox* autoLockChoice() const { return _autoLock; }

  // Shows the actions that fit the journal as it is now.
  void refresh();

  // Idle times offered for the lock, in minutes (0: never).
  static const std::vector<int>& autoLockMinutes();

 signals:
  // A button was pressed: its dialog opens over the window next.
  void actionChosen();

 protected:
  void showEvent(QShowEvent* event) override;
  // The buttons stand in a column when a row does not fit.
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::filesystem::path _journal;
  QLabel* _state;
  QPushButton* _lock;
  QPushButton* _change;
  QPushButton* _remove;
  QPushButton* _newCode;
  QBoxLayout* _buttons;
  QLabel* _autoLockLabel;
  QComboBox* _autoLock;
};

}  // namespace penwick
