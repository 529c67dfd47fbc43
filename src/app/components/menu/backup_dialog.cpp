// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/backup_dialog.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "components/menu/background_task.h"
#include "components/menu/dialog_frame.h"
#include "components/menu/file_choosers.h"
#include "components/menu/progress_panel.h"
#include "provider/journal_backup.h"
#include "theme.h"

namespace penwick {

// Builds a dialog with a single action and runs that action in the background. A press asks for a
// path, disables the button, starts the progress panel and hands the copy to a pool thread. The
// completion callback runs on the window's thread, enables the button again, shows the outcome and
// emits workEnded().
BackupDialog::BackupDialog(JournalAccess access, QWidget* parent) : QDialog(parent), _access(std::move(access)) {
  setObjectName("backupDialog");
  auto* about = new QLabel(
      "A backup is a copy of the whole journal, corrections and classifications included. "
      "\"Restore from backup…\" brings it back. Penwick also keeps a backup of each of the last seven days.",
      this);
  about->setWordWrap(true);

  _backup = new QPushButton(QString::fromUtf8("Back up…"), this);
  _backup->setAccessibleName(QString::fromUtf8("Back up…"));
  connect(_backup, &QPushButton::clicked, this, &BackupDialog::backUp);
  QPushButton* close = closeButton(this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(_backup);
  buttons->addStretch(1);
  buttons->addWidget(close);

  _progress = new ProgressPanel("Backup progress", this);
  QLabel* heading = titleDialog(this, "Back up");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(about);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->addWidget(_progress);
  setMinimumWidth(300);
  resize(460, sizeHint().height());
}

void BackupDialog::backUp() {
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  // A save dialog runs its own event loop, in which this dialog can be destroyed, so the guard is
  // checked before a member is used again.
  QPointer<BackupDialog> self(this);
  QString path = fileChoosers::saveFile ? fileChoosers::saveFile(this, "Back up journal", "penwick-backup-" + today + ".sqlite",
                                                                 "Journal backup (*.sqlite)")
                                        : QString();
  if (!self || path.isEmpty()) return;
  // A path ending in "june" becomes "june.sqlite"; one that already has a suffix is kept as
  // chosen.
  if (QFileInfo(path).suffix().isEmpty()) path += ".sqlite";

  _backup->setEnabled(false);
  _progress->start("Backing up…");
  const std::filesystem::path target = QFile::encodeName(path).toStdString();
  // Shared by both callbacks: the worker stores the count, and the completion, posted only after
  // the work has ended, reads it.
  auto notes = std::make_shared<std::int64_t>(0);
  // The database path is asked for here, on the window's thread; the worker gets copies and does
  // not touch the dialog.
  runInBackground(
      this,
      [database = _access.database(), target, notes] { *notes = backupDatabase(database, target); },
      [this, path, notes](const QString& error) {
        _backup->setEnabled(true);
        if (error.isEmpty())
          _progress->finish("Backed up " + QString::number(*notes) + (*notes == 1 ? " note" : " notes") + " to " + path);
        else
          _progress->finish("Backup failed: " + error, true);
        emit workEnded();
      });
}

}  // namespace penwick
