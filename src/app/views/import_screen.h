// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import page: choose a CSV export, then store its rows in the journal.
#include <QString>
#include <QWidget>

#include <functional>

#include "journal_files/csv_importer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace penwick {

// The action row: how far the last import came, why it stopped if it failed,
// and the button that starts an import.
class ImportMenu : public QWidget {
  Q_OBJECT
 public:
  ImportMenu(double progress, std::function<void()> onImport, QWidget* parent = nullptr);

  // 0 empty, 1 full; more than 1 shows full.
  void setProgress(double progress);
  // Plain words under the bar; empty hides the line.
  void setError(const QString& message);
  // What was read or stored ("3 entries ready to import"); empty hides the line.
  void setStatus(const QString& message);

  QProgressBar* progressBar() const { return _bar; }
  QPushButton* importButton() const { return _button; }
  QLabel* errorLabel() const { return _error; }
  QLabel* statusLabel() const { return _status; }

 private:
  QProgressBar* _bar;
  QLabel* _status;
  QLabel* _error;
  QPushButton* _button;
};

class ImportScreen : public QWidget {
  Q_OBJECT
 public:
  using RowCallback = CSVImporter::RowCallback;

  // onImportRow stores one row; the page hands it to its importer, with
  // isStored to tell new notes from replaced ones.
  explicit ImportScreen(RowCallback onImportRow, QWidget* parent = nullptr,
                        CSVImporter::IsStored isStored = nullptr);

  // Asks the user for one existing file and returns its path, or an empty
  // text when cancelled. The desktop's file chooser unless replaced (tests).
  static std::function<QString(QWidget* parent)> chooseFile;

  const QString& filePath() const { return _filePath; }
  double progress() const { return _progress; }
  const CSVImporter& importer() const { return _importer; }
  // Rows go to `store` a batch at a time (see CSVImporter::storeInBatches).
  void storeInBatches(StoreBatch store) { _importer.storeInBatches(std::move(store)); }
  // The rows of the last file read successfully on this page, or null.
  const CsvRowsPtr& csvData() const { return _csvData; }

  QLabel* heading() const { return _heading; }
  QPushButton* selectButton() const { return _selectButton; }
  ImportMenu* menu() const { return _menu; }

 public slots:
  void selectFile();
  void importFile();

 signals:
  // A read started by selectFile has ended, well or not.
  void readFinished();

 private:
  void showError(const QString& message);
  // Import can be pressed only with rows read and no read running.
  void updateImportButton();

  CSVImporter _importer;
  QString _filePath;
  CsvRowsPtr _csvData;
  double _progress = 0;
  bool _reading = false;
  QString _readError;

  QLabel* _heading;
  QPushButton* _selectButton;
  ImportMenu* _menu;
};

}  // namespace penwick
