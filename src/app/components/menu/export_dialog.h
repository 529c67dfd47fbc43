// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Export…" and "Print…": which notes (all, the days between two dates, or the
// open note), then a file in one of the formats, or paper.
#include <QDialog>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

#include "components/menu/journal_access.h"
#include "journal_files/journal_export.h"
#include "paper/journal_paper.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

namespace penwick {

class ProgressPanel;

class ExportDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Export, Print };

  ExportDialog(JournalAccess access, Mode mode, QWidget* parent = nullptr);

  // The button with this accessible name, or null.
  QPushButton* button(const QString& name) const;
  ProgressPanel* progress() const { return _progress; }
  QRadioButton* allNotes() const { return _all; }
  QRadioButton* daysBetween() const { return _days; }
  QRadioButton* openNote() const { return _open; }
  QDateEdit* firstDay() const { return _first; }
  QDateEdit* lastDay() const { return _last; }
  // Whether PDF and paper show the mood under each date.
  QCheckBox* mood() const { return _mood; }
  // Says an export of an encrypted journal is plain text; null for a plain journal.
  QLabel* plainWarning() const { return _plainWarning; }

  // The notes chosen above, oldest first, and how many they are.
  NoteSource chosenNotes() const;
  std::size_t chosenCount() const;

 signals:
  // An export or a print has ended, well or not; progress() says which.
  void workEnded();

 private:
  void exportAs(ExportFormat format);
  void print();
  PaperOptions paperOptions() const;
  NoteSource countedChosenNotes(std::shared_ptr<std::atomic<std::size_t>> written) const;
  static ExportProgress progressTo(QPointer<ExportDialog> self);
  void setBusy(bool busy);
  void end(const QString& message, bool failed);

  JournalAccess _access;
  Mode _mode;
  QRadioButton* _all;
  QRadioButton* _days;
  QRadioButton* _open;
  QDateEdit* _first;
  QDateEdit* _last;
  QCheckBox* _mood;
  QLabel* _plainWarning = nullptr;
  QList<QPushButton*> _actions;
  QPushButton* _close;
  ProgressPanel* _progress;
};

}  // namespace penwick
