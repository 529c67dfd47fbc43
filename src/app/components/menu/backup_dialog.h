// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Back up…": asks where, then writes a copy of the journal database that
// "Restore from backup…" (or penwick-cli restore) can bring back.
#include <QDialog>

#include "components/menu/journal_access.h"

class QPushButton;

namespace penwick {

class ProgressPanel;

class BackupDialog : public QDialog {
  Q_OBJECT
 public:
  BackupDialog(JournalAccess access, QWidget* parent = nullptr);

  // Asks where to save and, unless cancelled, starts the copy.
  void backUp();

  QPushButton* backupButton() const { return _backup; }
  ProgressPanel* progress() const { return _progress; }

 signals:
  // The copy has ended, well or not; progress() says which.
  void workEnded();

 private:
  JournalAccess _access;
  QPushButton* _backup;
  ProgressPanel* _progress;
};

}  // namespace penwick
