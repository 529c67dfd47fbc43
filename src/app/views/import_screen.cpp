// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/import_screen.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

#include "theme.h"

namespace penwick {

namespace {
// Lets the user pick a CSV file, has the importer read it, and stores the rows while a bar shows
// how far it came. selectFile drops earlier rows and starts the read; its callbacks either keep
// the new rows or show why reading failed. importFile does nothing until a read has left rows in
// _csvData. The Import button follows the same two facts, _csvData and _reading, so each change to
// them is followed by updateImportButton. Messages and progress reach the user through the
// ImportMenu, which holds no import state of its own.
constexpr int kBarSteps = 1000;
}  // namespace

ImportMenu::ImportMenu(double progress, std::function<void()> onImport, QWidget* parent) : QWidget(parent) {
  _bar = new QProgressBar(this);
  _bar->setObjectName("progressBar");
  _bar->setAccessibleName("Import progress");
  _bar->setRange(0, kBarSteps);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(20);

  _status = new QLabel(this);
  _status->setObjectName("importStatus");
  _status->setTextFormat(Qt::PlainText);
  _status->setWordWrap(true);
  _status->setAlignment(Qt::AlignHCenter);
  _status->hide();

  _error = new QLabel(this);
  _error->setObjectName("importError");
  _error->setTextFormat(Qt::PlainText);
  _error->setWordWrap(true);
  _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _error->setStyleSheet(QString("color: %1;").arg(color(colors::error).name()));
  _error->hide();

  _button = new QPushButton("Import", this);
  _button->setObjectName("importButton");
  _button->setAccessibleName("Import");
  // The callback is moved into the connection and lives as long as the button. An empty one makes
  // a click do nothing instead of throwing.
  connect(_button, &QPushButton::clicked, this, [onImport = std::move(onImport)] {
    if (onImport) onImport();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_bar);
  layout->addWidget(_status);
  layout->addWidget(_error);
  layout->addWidget(_button, 0, Qt::AlignHCenter);
  setProgress(progress);
}

void ImportMenu::setProgress(double progress) {
  // NaN needs its own test: std::clamp compares, each comparison with NaN is false, and NaN would
  // reach lround. A progress of 0.375 becomes step 375 of 1000, and 1.7 is cut to 1.0 and fills
  // the bar.
  double shown = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  // QProgressBar repaints itself at once whenever the fill visibly changes,
  // so a long import shows its advance without handling any other event.
  _bar->setValue(static_cast<int>(std::lround(shown * kBarSteps)));
}

void ImportMenu::setStatus(const QString& message) {
  _status->setText(message);
  _status->setAccessibleName(message);
  _status->setVisible(!message.isEmpty());
}

void ImportMenu::setError(const QString& message) {
  _error->setText(message);
  _error->setVisible(!message.isEmpty());
}

// Static, so a replacement holds for every ImportScreen.
std::function<QString(QWidget*)> ImportScreen::chooseFile = [](QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), QString());
};

ImportScreen::ImportScreen(RowCallback onImportRow, QWidget* parent, CSVImporter::IsStored isStored)
    : QWidget(parent), _importer(std::move(onImportRow), std::move(isStored)) {
  _heading = new QLabel("Select a file", this);
  _heading->setObjectName("heading");
  _heading->setTextFormat(Qt::PlainText);  // a path is shown as written, never as markup
  _heading->setWordWrap(true);
  _heading->setAlignment(Qt::AlignCenter);
  _heading->setFont(sizedFont(fontSizes::pageTitle, std::nullopt, _heading->font()));

  _selectButton = new QPushButton("Select DayOne CSV", this);
  _selectButton->setObjectName("selectButton");
  _selectButton->setAccessibleName("Select DayOne CSV");
  connect(_selectButton, &QPushButton::clicked, this, &ImportScreen::selectFile);

  _menu = new ImportMenu(_progress, [this] { importFile(); }, this);
  _menu->setObjectName("importMenu");
  _menu->setMinimumWidth(240);
  _menu->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 0, 40, 0);
  layout->addStretch(1);
  layout->addWidget(_heading);
  layout->addStretch(1);
  layout->addWidget(_selectButton, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  layout->addWidget(_menu);
  layout->addStretch(1);
}

void ImportScreen::selectFile() {
  // The file chooser runs its own event loop, in which this page can be deleted. No member may be
  // touched after it returns until self has been tested.
  QPointer<ImportScreen> self(this);
  const QString path = chooseFile ? chooseFile(this) : QString();
  if (!self || path.isEmpty()) return;  // the page went away meanwhile, or the user cancelled

  _filePath = path;
  _heading->setText("Selected " + path);
  // The bar still shows the last import's progress here; importFile sets it back to 0.
  _menu->setProgress(_progress);
  _menu->setError({});
  _menu->setStatus("Reading the file…");
  _menu->show();

  // Whatever an earlier file gave is gone: only this file's rows may be imported.
  _csvData.reset();
  // Set before readCsv starts, because both callbacks clear it; set afterwards, it could stay true
  // and keep Import disabled.
  _reading = true;
  _readError.clear();
  updateImportButton();
  _importer.readCsv(
      QFile::encodeName(path).toStdString(),
      [this](CsvRowsPtr rows) {
        // The flag and the rows change before updateImportButton, which reads both. readFinished
        // comes last, so its listeners find the page in its final state.
        _reading = false;
        _csvData = std::move(rows);
        _menu->setStatus(QString::fromStdString(CSVImporter::readySummary(*_csvData)));
        updateImportButton();
        emit readFinished();
      },
      [this](const std::string& error) {
        _reading = false;
        // _csvData stays null from the reset above, so Import remains disabled after a failed
        // read.
        _readError = QString::fromStdString(error);
        _menu->setStatus({});
        showError(_readError);
        updateImportButton();
        emit readFinished();
      });
}

void ImportScreen::updateImportButton() { _menu->importButton()->setEnabled(_csvData && !_reading); }

void ImportScreen::importFile() {
  // Tested here as well as on the button, since this is a public slot that can be called without a
  // click.
  if (!_csvData || _reading) return;
  showError({});
  // This copy shares ownership, so the rows outlive the import even if _csvData is reset while it
  // runs.
  const CsvRowsPtr rows = _csvData;
  _importer.restart();
  _progress = 0;
  _menu->setProgress(_progress);
  _menu->setStatus({});
  // The rows are stored while the window keeps painting the bar; no second
  // import or new file can start meanwhile.
  _menu->importButton()->setEnabled(false);
  _selectButton->setEnabled(false);
  // Its destructor runs on every way out of importFile, the return in the catch block included, so
  // the select button cannot stay disabled. Import is not simply switched on but goes through
  // updateImportButton, which looks at the current state.
  struct Reenable {
    ImportScreen* self;
    ~Reenable() {
      self->_selectButton->setEnabled(true);
      self->updateImportButton();
    }
  } reenable{this};
  try {
    // Progress is kept in _progress as well as on the bar, so after a failure both still hold the
    // last value reported.
    _importer.importRows(*rows, [this](double progress) {
      _progress = progress;
      _menu->setProgress(_progress);
    });
  } catch (const std::exception& e) {
    // Rows before the failing one stay stored; the bar shows how far the import came.
    _menu->setStatus(QString::fromStdString(_importer.importSummary()));
    showError(QString::fromStdString(e.what()));
    return;
  }
  _menu->setStatus(QString::fromStdString(_importer.importSummary()));
  std::cout << "Imported" << std::endl;
}

void ImportScreen::showError(const QString& message) { _menu->setError(message); }

}  // namespace penwick
