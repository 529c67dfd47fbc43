// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/export_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "components/menu/background_task.h"
#include "components/menu/dialog_frame.h"
#include "components/menu/file_choosers.h"
#include "components/menu/progress_panel.h"
#include "paper/journal_paper.h"
#include "provider/journal_passphrase.h"
#include "theme.h"

namespace penwick {

namespace {

// Lets the user choose notes and sends them to a file or a printer from a pool thread. One dialog
// class serves both modes: the mode decides which buttons are built, while the choice of notes,
// the mood option and the progress panel are shared. An action checks that there is something to
// write, asks for a destination, then captures the note source and options on the window's thread
// before the worker starts. Progress and outcome come back as posted calls, and end() enables the
// buttons again and emits workEnded().
struct FormatChoice {
  ExportFormat format;
  const char* button;  // also the accessible name
  const char* suffix;
  const char* filters;
};

// The constructor makes one button per row, in this order, and exportAs() finds its row by format,
// so a format passed to it must be listed here. An empty suffix means that no extension is
// suggested or added.
const FormatChoice kFormats[] = {
    {ExportFormat::Csv, "Export as CSV…", "csv", "CSV (*.csv)"},
    {ExportFormat::Json, "Export as JSON…", "json", "JSON, every field (*.json)"},
    // A new folder, named in the save dialog: one .md file per note.
    {ExportFormat::Markdown, "Export as Markdown", "", "Folder (*)"},
    {ExportFormat::Pdf, "Export as PDF…", "pdf", "PDF (*.pdf)"},
};

// Month and day convert only to unsigned, hence the second cast to the int that QDate takes.
QDate qdate(std::chrono::year_month_day day) {
  return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
               static_cast<int>(static_cast<unsigned>(day.day())));
}

LocalDay ymd(const QDate& d) {
  return std::chrono::year_month_day{std::chrono::year{d.year()}, std::chrono::month{static_cast<unsigned>(d.month())},
                                     std::chrono::day{static_cast<unsigned>(d.day())}};
}

QString counted(std::size_t n) { return QString::number(n) + (n == 1 ? " note" : " notes"); }

// A printer that writes a file writes the diary: the file is made the owner's
// alone before the printer fills it, as an export is (the printer keeps the mode).
void makeOwnerOnly(const QString& file) {
  // The mode given to open() applies only to a file it creates, so fchmod() narrows one that
  // already exists. O_NOFOLLOW refuses a symbolic link as the last part of the path, and without
  // O_TRUNC existing content stays until the printer writes.
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;  // the printer says why it cannot write there
  ::fchmod(fd, 0600);
  ::close(fd);
}

std::filesystem::path localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

ExportDialog::ExportDialog(JournalAccess access, Mode mode, QWidget* parent)
    : QDialog(parent), _access(std::move(access)), _mode(mode) {
  setObjectName(mode == Mode::Export ? "exportDialog" : "printDialog");
  const QString title = mode == Mode::Export ? "Export" : "Print";

  auto* which = new QLabel("Which notes", this);
  _all = new QRadioButton("All notes", this);
  _days = new QRadioButton("Notes written between two days", this);
  _open = new QRadioButton("The open note", this);
  for (QRadioButton* r : {_all, _days, _open}) r->setAccessibleName(r->text());
  auto* group = new QButtonGroup(this);
  group->addButton(_all);
  group->addButton(_days);
  group->addButton(_open);
  _all->setChecked(true);

  // The range starts as the journal's own first and last day.
  QDate firstDay = QDate::currentDate(), lastDay = QDate::currentDate();
  // An unset callback or an empty journal leaves both ends of the range at today.
  if (auto span = _access.span ? _access.span() : std::nullopt) {
    firstDay = qdate(localDay(span->first));
    lastDay = qdate(localDay(span->second));
  }
  _first = new QDateEdit(firstDay, this);
  _last = new QDateEdit(lastDay, this);
  _first->setAccessibleName("First day");
  _last->setAccessibleName("Last day");
  for (QDateEdit* e : {_first, _last}) {
    e->setCalendarPopup(true);
    e->setDisplayFormat("yyyy-MM-dd");
    e->setEnabled(false);
    // The fields start disabled because "All notes" is checked; from then on they follow the state
    // of the range's radio button.
    connect(_days, &QRadioButton::toggled, e, &QWidget::setEnabled);
  }
  auto* and_ = new QLabel("to", this);
  // Asked once, while the dialog is built: a note opened later does not enable this choice.
  const bool hasOpen = _access.openNote && _access.openNote().has_value();
  _open->setEnabled(hasOpen);
  if (!hasOpen) _open->setToolTip("Open a note on the Notes page first");

  auto* range = new QHBoxLayout;
  range->setContentsMargins(24, 0, 0, 0);  // under the choice it belongs to
  range->addWidget(_first);
  range->addWidget(and_);
  range->addWidget(_last);
  range->addStretch(1);

  _mood = new QCheckBox(mode == Mode::Export ? "Mood under each date (PDF)" : "Mood under each date", this);
  _mood->setAccessibleName(_mood->text());
  _mood->setChecked(true);

  // Two buttons a row, so the dialog fits a narrow window.
  auto* formats = new QGridLayout;
  if (mode == Mode::Print) {
    auto* b = new QPushButton(QString::fromUtf8("Print…"), this);
    b->setAccessibleName(b->text());
    connect(b, &QPushButton::clicked, this, &ExportDialog::print);
    formats->addWidget(b, 0, 0);
    _actions << b;
  } else {
    for (const FormatChoice& f : kFormats) {
      auto* b = new QPushButton(QString::fromUtf8(f.button), this);
      b->setAccessibleName(b->text());
      const ExportFormat format = f.format;
      connect(b, &QPushButton::clicked, this, [this, format] { exportAs(format); });
      // The number of buttons so far gives the cell: the third button, with two before it, goes to
      // row 1, column 0.
      formats->addWidget(b, int(_actions.size()) / 2, int(_actions.size()) % 2);
      _actions << b;
    }
  }
  _close = closeButton(this);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(_close);

  _progress = new ProgressPanel(mode == Mode::Export ? "Export progress" : "Print progress", this);

  QLabel* heading = titleDialog(this, title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  // A passphrase guards the journal, never what leaves it.
  if (mode == Mode::Export && _access.database && hasPassphrase(_access.database())) {
    _plainWarning = new QLabel(
        QString::fromUtf8("This journal is encrypted, but an export is not: anyone who can read the file can read "
                          "these notes. \u201CBack up…\u201D in the main menu makes a copy that stays encrypted."),
        this);
    _plainWarning->setObjectName("plainExportWarning");
    _plainWarning->setAccessibleName(_plainWarning->text());
    _plainWarning->setWordWrap(true);
    _plainWarning->setStyleSheet(
        QString("background: %1; border-radius: 4px; padding: 8px;").arg(color(colors::notice).name()));
    layout->addWidget(_plainWarning);
  }
  layout->addWidget(which);
  layout->addWidget(_all);
  layout->addWidget(_days);
  layout->addLayout(range);
  layout->addWidget(_open);
  layout->addWidget(_mood);
  layout->addSpacing(8);
  layout->addLayout(formats);
  layout->addWidget(_progress);
  layout->addLayout(closeRow);
  setMinimumWidth(300);
}

// Searches all descendants, so it finds Close as well as the action buttons.
QPushButton* ExportDialog::button(const QString& name) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->accessibleName() == name) return b;
  return nullptr;
}

// Reads the radio buttons and dates, so it must run on the window's thread. A callback that is not
// set gives an empty source, since calling an empty std::function would throw.
NoteSource ExportDialog::chosenNotes() const {
  if (_open->isChecked()) {
    std::optional<Note> open = _access.openNote ? _access.openNote() : std::nullopt;
    return notesFrom(open ? std::vector<Note>{*open} : std::vector<Note>{});
  }
  NoteSource notes = _access.notes ? _access.notes() : notesFrom({});
  if (_days->isChecked()) return notesOnDays(std::move(notes), ymd(_first->date()), ymd(_last->date()));
  return notes;
}

// For "All notes" the result is only 0 or 1: a journal of 500 notes gives 1. The actions here just
// compare it with 0, and the number in their closing message comes from the counter in
// countedChosenNotes().
std::size_t ExportDialog::chosenCount() const {
  if (_open->isChecked()) return _access.openNote && _access.openNote() ? 1 : 0;
  if (_days->isChecked()) return _access.countOnDays ? _access.countOnDays(ymd(_first->date()), ymd(_last->date())) : 0;
  return _access.span && _access.span() ? 1 : 0;  // any at all
}

// Only the action buttons are switched. The note choices stay usable during a run, so the run must
// work from what was captured at its start.
void ExportDialog::setBusy(bool busy) {
  for (QPushButton* b : _actions) b->setEnabled(!busy);
}

// Also called when there was nothing to write and setBusy(true) never ran; enabling the buttons
// changes nothing then.
void ExportDialog::end(const QString& message, bool failed) {
  setBusy(false);
  _progress->finish(message, failed);
  emit workEnded();
}

PaperOptions ExportDialog::paperOptions() const { return PaperOptions{_mood->isChecked()}; }

// chosenNotes() runs while the lambda is being built, so the choice is fixed when this is called
// and later clicks do not alter a run. The counter is shared with the completion callback, which
// reads the total.
NoteSource ExportDialog::countedChosenNotes(std::shared_ptr<std::atomic<std::size_t>> written) const {
  // The chosen notes are read a few at a time where the work runs, and counted as written.
  return [chosen = chosenNotes(), written](const auto& total, const auto& each) {
    chosen(total, [&](const Note& note) {
      // Counted before the note is handed on, so one whose writing throws is included; the count
      // is shown only after a run without errors.
      ++*written;
      return each(note);
    });
  };
}

// The returned function is called on the worker, so it only posts: the bar is touched inside the
// posted call, which is dropped once the dialog is gone.
ExportProgress ExportDialog::progressTo(QPointer<ExportDialog> self) {
  return [self](std::size_t done, std::size_t total) {
    postToWindow(self, [self, done, total] {
      // With a total of 0 the range would be 0 to 0, which QProgressBar shows as a busy indicator;
      // the maximum of 1 avoids that.
      self->_progress->bar()->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
      self->_progress->setDone(static_cast<int>(done));
    });
    return true;
  };
}

void ExportDialog::print() {
  if (chosenCount() == 0) {
    end("There are no notes to print in what you chose.", true);
    return;
  }
  // The print dialog runs its own event loop, so this dialog may be gone when it returns.
  QPointer<ExportDialog> self(this);
  std::shared_ptr<QPrinter> printer = fileChoosers::printer ? fileChoosers::printer(this) : nullptr;
  if (!self || !printer) return;  // cancelled, or the window went away meanwhile
  // The name is empty unless output goes to a file. This has to come before the worker starts
  // printing.
  if (!printer->outputFileName().isEmpty()) makeOwnerOnly(printer->outputFileName());
  auto written = std::make_shared<std::atomic<std::size_t>>(0);
  setBusy(true);
  _progress->start(QString::fromUtf8("Printing…"));
  // The worker's lambda shares ownership of the printer, which keeps it alive after this function
  // returns. The completion may use a plain `this` because it is not called once the owner is
  // gone.
  runInBackground(
      this,
      [self, printer, notes = countedChosenNotes(written), options = paperOptions()] {
        printNotes(notes, *printer, options, progressTo(self));
      },
      [this, written](const QString& error) {
        if (!error.isEmpty())
          end("Printing failed: " + error, true);
        else
          end("Sent " + counted(written->load()) + " to the printer", false);
      });
}

void ExportDialog::exportAs(ExportFormat format) {
  const FormatChoice* choice = nullptr;
  for (const FormatChoice& f : kFormats)
    if (f.format == format) choice = &f;
  if (chosenCount() == 0) {
    end("There are no notes to export in what you chose.", true);
    return;
  }
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  QPointer<ExportDialog> self(this);
  const QString suffix = choice->suffix;
  // For PDF the name ends in ".pdf"; for Markdown it ends with the day and serves as the folder's
  // name.
  const QString suggested = "penwick-journal-" + today + (suffix.isEmpty() ? "" : "." + suffix);
  QString path = fileChoosers::saveFile ? fileChoosers::saveFile(this, "Export journal", suggested,
                                                                 QString::fromUtf8(choice->filters))
                                        : QString();
  if (!self || path.isEmpty()) return;  // cancelled, or the window went away meanwhile
  // Only a name without any suffix is extended: "june" becomes "june.csv" for CSV, while
  // "june.txt" stays as typed.
  if (!suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += "." + suffix;

  // The chosen notes are read a few at a time where the export runs, and counted as written.
  auto written = std::make_shared<std::atomic<std::size_t>>(0);
  const NoteSource countedNotes = countedChosenNotes(written);
  setBusy(true);
  _progress->start(QString::fromUtf8("Exporting…"));
  const std::filesystem::path target = localPath(path);
  // paperOptions() is evaluated here, as the lambda is built, so the checkbox is read on the
  // window's thread and the worker uses a copy.
  runInBackground(
      this,
      [self, countedNotes, target, format, options = paperOptions()] {
        exportAny(countedNotes, target, format, options, progressTo(self));
      },
      [this, path, written](const QString& error) {
        if (!error.isEmpty())
          end("Export failed: " + error, true);
        else
          end("Exported " + counted(written->load()) + " to " + path, false);
      });
}

}  // namespace penwick
