// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/import/journal_actions.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>

#include "journal_files/journal_export.h"
#include "provider/journal_backup.h"
#include "provider/journal_passphrase.h"

namespace penwick {

namespace {

// Runs `work` on the pool; `done` gets its error text ("" when it went well) on
// the window's thread, unless `owner` is gone by then.
void runInBackground(QObject* owner, std::function<void()> work, std::function<void(const QString&)> done) {
  // Turns null when the owner is destroyed, which is how the queued call below learns that it is
  // too late.
  QPointer<QObject> guard(owner);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)] {
    QString error;
    try {
      work();
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
      // `done` takes an empty text for success, so an exception without a message needs some words
      // of its own.
      if (error.isEmpty()) error = "unknown error";
    }
    // Posted to qApp, which outlives the page, and not to the owner. The guard is tested on the
    // window's thread, where widgets are destroyed, so the owner can't vanish between the test and
    // the call.
    QMetaObject::invokeMethod(
        qApp, [guard, done, error] { if (guard) done(error); }, Qt::QueuedConnection);
  });
}

std::filesystem::path localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A lock that can't be read counts as a passphrase, so exportJournal asks before writing plain
// text instead of skipping the question.
bool hasPassphrase(const std::filesystem::path& journal) {
  try {
    return journalLock(journal) != JournalLock::Plain;
  } catch (const std::exception&) {
    return true;  // a lock there, damaged
  }
}

}  // namespace

std::function<QString(QWidget*, const QString&, const QString&, const QString&)> JournalActions::chooseSaveFile =
    [](QWidget* parent, const QString& title, const QString& name, const QString& filters) {
      // Receives the filter chosen in the dialog. From "CSV (*.csv)" the code below takes what
      // lies between the star and the bracket, ".csv", and adds it to a name without a suffix.
      QString selected;
      QString path = QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(name), filters, &selected);
      // A bare name takes the suffix of the type chosen in the dialog.
      const int star = selected.indexOf("*.");
      if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty() && star >= 0)
        path += selected.mid(star + 1, selected.indexOf(')', star) - star - 1);
      return path;
    };

std::function<JournalActions::PlainExport(QWidget*)> JournalActions::askPlainExport = [](QWidget* parent) {
  QMessageBox box(QMessageBox::Warning, "Export journal", "The export is plain text, not encrypted.",
                  QMessageBox::NoButton, parent);
  box.setInformativeText(
      "Anyone who can read the exported file can read your notes: the passphrase does not protect it. "
      "A Penwick backup stays encrypted and opens with the same passphrase.");
  box.setAccessibleName("Export is plain text");
  QPushButton* exportPlain = box.addButton("Export as plain text", QMessageBox::AcceptRole);
  exportPlain->setAccessibleName("Export as plain text");
  QPushButton* backup = box.addButton(QString::fromUtf8("Back up encrypted instead…"), QMessageBox::ActionRole);
  backup->setAccessibleName(QString::fromUtf8("Back up encrypted instead…"));
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  cancel->setAccessibleName("Cancel");
  // Enter takes the encrypted backup; exporting as plain text needs a deliberate choice.
  box.setDefaultButton(backup);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == exportPlain) return PlainExport::Export;
  // Whatever isn't one of the two actions, such as Escape or closing the box, counts as Cancel.
  return box.clickedButton() == backup ? PlainExport::BackUpInstead : PlainExport::Cancel;
};

JournalActions::JournalActions(JournalSource source, QWidget* parent) : QWidget(parent), _source(std::move(source)) {
  _export = new QPushButton(QString::fromUtf8("Export…"), this);
  _export->setObjectName("exportButton");
  _export->setAccessibleName(QString::fromUtf8("Export…"));
  _export->setToolTip("Save every note as CSV (the import format) or JSON (every field)");
  connect(_export, &QPushButton::clicked, this, &JournalActions::exportJournal);

  _backup = new QPushButton(QString::fromUtf8("Back up journal…"), this);
  _backup->setObjectName("backupButton");
  _backup->setAccessibleName(QString::fromUtf8("Back up journal…"));
  _backup->setToolTip("Save a copy of the journal database that Penwick can open");
  connect(_backup, &QPushButton::clicked, this, &JournalActions::backUpJournal);

  _bar = new QProgressBar(this);
  _bar->setObjectName("exportProgress");
  _bar->setAccessibleName("Export progress");
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  _bar->hide();

  _status = new QLabel(this);
  _status->setObjectName("journalActionStatus");
  _status->setAccessibleName("Export and backup status");
  // The status shows file paths and error texts, which must appear literally even if they contain
  // something like markup.
  _status->setTextFormat(Qt::PlainText);
  _status->setWordWrap(true);
  _status->setAlignment(Qt::AlignCenter);
  _status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _status->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(_export);
  buttons->addWidget(_backup);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  // Kept off the window's lower edge, apart from the import controls above.
  layout->setContentsMargins(0, 12, 0, 32);
  layout->addLayout(buttons);
  layout->addWidget(_bar);
  layout->addWidget(_status);
}

// Disables both buttons, so an export and a backup can't be started on top of each other from this
// page. Each start needs a finish to enable them again.
void JournalActions::start(const QString& what) {
  _export->setEnabled(false);
  _backup->setEnabled(false);
  _status->setText(what);
  _status->show();
}

// Reached after success and failure alike. The signal comes last, when the buttons and the status
// are already up to date.
void JournalActions::finish(const QString& message) {
  _export->setEnabled(true);
  _backup->setEnabled(true);
  _bar->hide();
  _status->setText(message);
  _status->show();
  emit finished();
}

QString JournalActions::askWhere(const QString& title, const QString& stem, const QString& suffix,
                                 const QString& filters) {
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  // The file dialog runs its own event loop, in which this page can be destroyed. Nothing of the
  // page may be used afterwards until self has been checked.
  QPointer<JournalActions> self(this);
  QString path = chooseSaveFile ? chooseSaveFile(this, title, stem + today + "." + suffix, filters) : QString();
  if (!self || path.isEmpty()) return {};  // cancelled, or the page went away meanwhile
  // Covers a chooser that returns a bare name: the caller's default suffix is added.
  if (QFileInfo(path).suffix().isEmpty()) path += "." + suffix;
  return path;
}

void JournalActions::exportJournal() {
  if (_source.database && hasPassphrase(_source.database())) {
    QPointer<JournalActions> self(this);
    // With no question installed the export goes ahead, whereas a missing file chooser in askWhere
    // counts as cancelled.
    const PlainExport choice = askPlainExport ? askPlainExport(this) : PlainExport::Export;
    if (!self || choice == PlainExport::Cancel) return;
    if (choice == PlainExport::BackUpInstead) {
      // Goes on to the backup's own file dialog; no export path has been asked for yet.
      backUpJournal();
      return;
    }
  }
  const QString path = askWhere("Export journal", "penwick-journal-", "csv", "CSV (*.csv);;JSON, every field (*.json)");
  if (path.isEmpty()) return;
  QPointer<JournalActions> self(this);

  // The notes are read a few at a time on the worker thread, on a connection
  // of their own: nothing of the journal is copied here.
  NoteSource notes = _source.notes();
  // The worker stores the count and the closing message reads it on the window's thread. It is
  // shared because both outlive this method.
  auto written = std::make_shared<std::atomic<std::size_t>>(0);
  // An empty range makes the bar show a busy state until the first progress report brings the
  // total.
  _bar->setRange(0, 0);
  _bar->setValue(0);
  _bar->show();
  start("Exporting notes…");
  const std::filesystem::path target = localPath(path);
  runInBackground(
      this,
      [self, notes, target, written] {
        // The target's name decides the format. The progress callback runs on the worker, so it
        // touches no widget itself and posts its update to the window's thread.
        exportNotes(notes, target, exportFormatFor(target), [self, written](std::size_t done, std::size_t total) {
          *written = done;
          QMetaObject::invokeMethod(
              qApp,
              [self, done, total] {
                // The page may have gone since this update was posted.
                if (!self) return;
                if (done == 0) self->_status->setText("Exporting " + QString::number(total) + " notes…");
                // With no notes the maximum becomes 1, because a range of 0 to 0 would put the bar
                // back into its busy state.
                self->_bar->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
                self->_bar->setValue(static_cast<int>(done));
              },
              Qt::QueuedConnection);
          return true;
        });
      },
      [this, path, written](const QString& error) {
        // Using `this` is fine here because runInBackground drops the call once the page is gone.
        // Progress updates were posted to the same object from the same thread earlier, so they
        // arrive first and none overwrites this message.
        finish(error.isEmpty() ? "Exported " + QString::number(written->load()) + " notes to " + path
                               : "Export failed: " + error);
      });
}

void JournalActions::backUpJournal() {
  const QString path = askWhere("Back up journal", "penwick-backup-", "sqlite", "Journal database (*.sqlite)");
  if (path.isEmpty()) return;

  start("Backing up…");
  const std::filesystem::path target = localPath(path);
  // The worker gets its own copy of the database function and calls it there, so it doesn't reach
  // into the page. Anything it throws comes back as the error text.
  runInBackground(
      this, [database = _source.database, target] { backupDatabase(database(), target); },
      [this, path](const QString& error) {
        finish(error.isEmpty() ? "Backed up to " + path : "Backup failed: " + error);
      });
}

}  // namespace penwick
