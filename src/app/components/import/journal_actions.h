// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Export…" and "Back up journal…": each asks for a file, then writes it on a
// worker thread while a bar and a line of text say how it goes.
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "journal_files/journal_export.h"
#include "models/note.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace penwick {

// What the buttons work on, asked on the window's thread when pressed: where
// the notes come from (oldest first, read where the export runs) and the
// journal's database file.
struct JournalSource {
  std::function<NoteSource()> notes;
  std::function<std::filesystem::path()> database;
};

class JournalActions : public QWidget {
  Q_OBJECT
 public:
  explicit JournalActions(JournalSource source, QWidget* parent = nullptr);

  // Asks where to save; returns the chosen path or an empty text when
  // cancelled. The desktop's save dialog unless replaced (tests).
  // Arguments: parent, title, suggested file name, filters.
  static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> chooseSaveFile;

  // Before exporting a journal with a passphrase: the export is plain text.
  enum class PlainExport { Export, BackUpInstead, Cancel };
  // Asks whether to go on; a message box unless replaced (tests).
  static std::function<PlainExport(QWidget*)> askPlainExport;

  QPushButton* exportButton() const { return _export; }
  QPushButton* backupButton() const { return _backup; }
  QProgressBar* progressBar() const { return _bar; }
  QLabel* status() const { return _status; }

 public slots:
  void exportJournal();
  void backUpJournal();

 signals:
  // An export or a backup has ended, well or not; status() says which.
  void finished();

 private:
  // The save dialog, suggesting stem + today's date + "." + suffix; the suffix
  // is added when the chosen name has none. Empty when cancelled.
  QString askWhere(const QString& title, const QString& stem, const QString& suffix, const QString& filters);
  void start(const QString& what);
  void finish(const QString& message);

  JournalSource _source;
  QPushButton* _export;
  QPushButton* _backup;
  QProgressBar* _bar;
  QLabel* _status;
};

}  // namespace penwick
