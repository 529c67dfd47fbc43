// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Restore from backup…": the daily backups with their days and note counts,
// or any other file; the file is checked before the journal is touched, the
// journal as it is is kept as a backup, and the window shows the restored notes.
// A backup locked with a passphrase the journal no longer has asks for it.
#include <QDialog>

#include <filesystem>

#include "components/menu/journal_access.h"

class QListWidget;
class QPushButton;

namespace penwick {

class ProgressPanel;

class RestoreDialog : public QDialog {
  Q_OBJECT
 public:
  RestoreDialog(JournalAccess access, QWidget* parent = nullptr);

  QListWidget* backups() const { return _list; }
  QPushButton* restoreButton() const { return _restore; }
  QPushButton* chooseButton() const { return _choose; }
  ProgressPanel* progress() const { return _progress; }

  // Asks for a file and puts it first in the list, chosen.
  void chooseFile();
  // Restores the backup chosen in the list.
  void restore();

 signals:
  // A restore has ended, well or not; progress() says which.
  void workEnded();

 private:
  void fillList();
  // Asks for the passphrase of a backup whose key is not known, then restores
  // it; `why` is said when the question is cancelled.
  void askBackupPassphrase(const std::filesystem::path& backup, const QString& why);
  void addFile(const std::filesystem::path& file, int row);
  void end(const QString& message, bool failed);

  JournalAccess _access;
  QListWidget* _list;
  QPushButton* _choose;
  QPushButton* _restore;
  ProgressPanel* _progress;
  // The backup last opened with its own passphrase.
  std::filesystem::path _unlockedBackup;
};

}  // namespace penwick
