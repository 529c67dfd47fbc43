// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/restore_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "base/debouncer.h"
#include "base/display_text.h"
#include "components/menu/background_task.h"
#include "components/menu/dialog_frame.h"
#include "components/menu/file_choosers.h"
#include "components/menu/progress_panel.h"
#include "components/shell/secret_dialog.h"
#include "provider/journal_backup.h"
#include "provider/journal_restore.h"
#include "theme.h"

namespace penwick {

namespace {

// The role under which a row keeps its file path. restore() reads the path from here, so the
// visible text can change freely.
constexpr int kPathRole = Qt::UserRole;

QString counted(std::int64_t n) { return QString::number(n) + (n == 1 ? " note" : " notes"); }

// Prefers the day recorded for the backup and falls back to the local day on which the file was
// written.
QString dayOf(const BackupFile& file) {
  return QString::fromStdString(formatDay(file.day.value_or(localDay(file.written))));
}

// A known note count wins, then the locked state, and a file with neither "cannot be read". A
// daily row reads "day — 12 notes"; a file picked by hand also shows its name, as in "name — day,
// 12 notes".
QString describe(const BackupFile& file, bool daily) {
  const QString notes = file.notes    ? counted(*file.notes)
                        : file.locked ? QString("locked with another passphrase")
                                      : QString("cannot be read");
  if (daily) return dayOf(file) + QString::fromUtf8(" — ") + notes;
  return QFile::decodeName(file.path.filename().c_str()) + QString::fromUtf8(" — ") + dayOf(file) +
         QString::fromUtf8(", ") + notes;
}

}  // namespace

RestoreDialog::RestoreDialog(JournalAccess access, QWidget* parent) : QDialog(parent), _access(std::move(access)) {
  setObjectName("restoreDialog");
  QLabel* heading = titleDialog(this, "Restore from backup");
  auto* about = new QLabel(
      "The journal becomes the backup you choose. The journal as it is now is kept among the backups first, "
      "so a restore can be undone by restoring that.",
      this);
  about->setWordWrap(true);

  auto* listLabel = new QLabel("Backups", this);
  _list = new QListWidget(this);
  _list->setAccessibleName("Backups");
  listLabel->setBuddy(_list);
  _list->setMinimumHeight(120);

  _choose = new QPushButton(QString::fromUtf8("Choose a file…"), this);
  _choose->setAccessibleName(_choose->text());
  connect(_choose, &QPushButton::clicked, this, &RestoreDialog::chooseFile);
  _restore = new QPushButton("Restore", this);
  _restore->setAccessibleName("Restore");
  _restore->setEnabled(false);
  connect(_restore, &QPushButton::clicked, this, &RestoreDialog::restore);
  // The row is -1 when nothing is current, which also covers the list being cleared.
  connect(_list, &QListWidget::currentRowChanged, this, [this](int row) { _restore->setEnabled(row >= 0); });
  // Activating a row skips the Restore button and its enabled state, so restore() checks the row
  // itself.
  connect(_list, &QListWidget::itemActivated, this, [this] { restore(); });
  QPushButton* close = closeButton(this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(_choose);
  buttons->addWidget(_restore);
  buttons->addStretch(1);
  buttons->addWidget(close);

  _progress = new ProgressPanel("Restore progress", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(about);
  layout->addSpacing(8);
  layout->addWidget(listLabel);
  layout->addWidget(_list, 1);
  layout->addLayout(buttons);
  layout->addWidget(_progress);
  setMinimumWidth(300);
  resize(480, sizeHint().height());
  fillList();
}

// Rebuilds the list from disk. Rows added by addFile() go too, and so does the current row, so a
// backup has to be chosen again before the next restore.
void RestoreDialog::fillList() {
  _list->clear();
  if (!_access.database) return;
  const std::filesystem::path database = _access.database();
  // The same folder is given to finishRestore() as the place for backups.
  const std::filesystem::path folder = backupDir(database.parent_path());
  for (const BackupFile& file : dailyBackups(folder)) {
    auto* item = new QListWidgetItem(describe(file, true), _list);
    item->setData(kPathRole, QFile::decodeName(file.path.c_str()));
  }
  // What the journal was before each restore, so a restore can be undone from here.
  for (const BackupFile& file : keptJournals(folder)) {
    auto* item = new QListWidgetItem("Before a restore on " + describe(file, true), _list);
    item->setData(kPathRole, QFile::decodeName(file.path.c_str()));
  }
  if (_list->count() == 0) {
    auto* none = new QListWidgetItem("No backups yet", _list);
    // Without flags the row can be neither selected nor activated by the user, and restore() turns
    // it away because it is not enabled.
    none->setFlags(Qt::NoItemFlags);
  }
}

void RestoreDialog::addFile(const std::filesystem::path& file, int row) {
  // Made without a parent, since passing the list would append the row at the end; insertItem()
  // puts it at `row` and gives it to the list. Nothing looks for an equal path, so choosing the
  // same file twice gives two rows.
  auto* item = new QListWidgetItem(describe(inspectBackup(file), false));
  item->setData(kPathRole, QFile::decodeName(file.c_str()));
  _list->insertItem(row, item);
  // Making the row current also enables Restore, through the currentRowChanged connection.
  _list->setCurrentItem(item);
}

void RestoreDialog::chooseFile() {
  // This dialog may be gone by the time the file chooser returns, so the guard is tested before
  // any member is touched. A cancelled choice and an unset `openFile` both give an empty path and
  // change nothing.
  QPointer<RestoreDialog> self(this);
  const std::filesystem::path database = _access.database ? _access.database() : std::filesystem::path();
  const QString path =
      fileChoosers::openFile ? fileChoosers::openFile(this, "Restore from backup",
                                                      QFile::decodeName(backupDir(database.parent_path()).c_str()),
                                                      "Journal backups (*.sqlite);;All files (*)")
                             : QString();
  if (!self || path.isEmpty()) return;
  addFile(QFile::encodeName(path).toStdString(), 0);
}

// Success, failure and a cancelled passphrase question all finish here. The signal comes last, so
// listeners find the buttons and the progress panel in their final state.
void RestoreDialog::end(const QString& message, bool failed) {
  _choose->setEnabled(true);
  _restore->setEnabled(_list->currentRow() >= 0);
  _progress->finish(message, failed);
  emit workEnded();
}

// Runs in two stages. The background part prepares the backup without closing the journal; the
// callback then swaps it in while the journal is closed. A locked backup makes a detour through
// askBackupPassphrase(), which calls this method again from the top once the passphrase is
// accepted.
void RestoreDialog::restore() {
  QListWidgetItem* item = _list->currentItem();
  // Leaves before anything has started, so workEnded() is not sent for these cases.
  if (!item || !(item->flags() & Qt::ItemIsEnabled) || !_access.database || !_access.reopenAfter) return;
  const std::filesystem::path backup = QFile::encodeName(item->data(kPathRole).toString()).toStdString();
  const std::filesystem::path journal = _access.database();
  // Typing not yet saved lands in the journal as it is now, and so in its backup.
  Debouncer::flushAll();
  _choose->setEnabled(false);
  _restore->setEnabled(false);
  _progress->start(QString::fromUtf8("Checking the backup…"));
  // The check and the copy run beside the window; the swap, with the journal
  // closed, on its thread.
  auto prepared = std::make_shared<PreparedRestore>();
  // Like `prepared`, this is shared because the worker writes it and the callback reads it, when
  // the locals of restore() may already be gone.
  auto locked = std::make_shared<bool>(false);
  // Must be read before the swap: afterwards the file at `journal` is the restored one, and the
  // closing message compares the two states.
  const bool wasEncrypted = hasPassphrase(journal);
  runInBackground(
      this,
      [backup, journal, prepared, locked] {
        // The flag marks a locked backup, which can still be restored, apart from other failures.
        // Throwing again keeps the reason, which reaches the callback as `error`.
        try {
          *prepared = prepareRestore(backup, journal);
        } catch (const BackupLocked&) {
          *locked = true;
          throw;
        }
      },
      [this, backup, journal, prepared, locked, wasEncrypted](const QString& error) {
        // Tested before `error`, because a locked backup carries an error text as well and would
        // otherwise end the restore instead of asking. The buttons stay disabled while the
        // question is open.
        if (*locked) {
          askBackupPassphrase(backup, error);
          return;
        }
        if (!error.isEmpty()) {
          end("Not restored: " + error + ". Nothing was changed.", true);
          return;
        }
        _progress->start(QString::fromUtf8("Restoring…"));
        RestoreResult result;
        try {
          // The inner function writes `result` by reference, so it has to run before reopenAfter()
          // returns; the note count is read from there below.
          _access.reopenAfter(
              [&] { result = finishRestore(*prepared, journal, backupDir(journal.parent_path())); });
        } catch (const std::exception& e) {
          end(QString("Restore failed: ") + e.what() + ". The journal is as it was.", true);
          return;
        }
        // Filled again after the swap, so that the journal just set aside can appear among the
        // "Before a restore on" rows.
        fillList();
        QString done = "Restored " + counted(result.notes) + " from " + dayOf(describeBackup(backup));
        // The passphrase comes back with the backup, or its absence does.
        if (_unlockedBackup == backup)
          done += ". The journal now opens with that backup's passphrase";
        else if (wasEncrypted && !hasPassphrase(journal))
          done += ". The journal is not encrypted now: the backup was made before it had a passphrase";
        end(done, false);
      });
}

// Accepting starts restore() again for the current row, and cancelling goes to end() with the
// earlier reason. One of the two has to happen, or the buttons would stay disabled.
void RestoreDialog::askBackupPassphrase(const std::filesystem::path& backup, const QString& why) {
  // The backup's own passphrase opens it: the one the journal had when it was made.
  auto* ask = new SecretDialog(
      "Passphrase of the backup",
      "This backup is locked with a passphrase this journal does not have now, most likely the one it had when "
      "the backup was made. Type that passphrase to restore it; from then on the journal opens with it.",
      {{"Passphrase of the backup", SecretDialog::Kind::Current}}, "Restore", this);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  // `backup` is copied, since the work runs after this method has returned. front() relies on the
  // single field declared above.
  ask->setWork([backup](std::vector<crypto::SecretBytes>& secrets) { unlockBackup(backup, secrets.front()); });
  connect(ask, &QDialog::accepted, this, [this, backup] {
    // Set before restore() runs, because the closing message compares it with the restored path to
    // say which passphrase now opens the journal.
    _unlockedBackup = backup;
    restore();
  });
  connect(ask, &QDialog::rejected, this, [this, why] { end("Not restored: " + why + ". Nothing was changed.", true); });
  _progress->start(QString::fromUtf8("Waiting for the backup's passphrase…"));
  ask->open();
}

}  // namespace penwick
