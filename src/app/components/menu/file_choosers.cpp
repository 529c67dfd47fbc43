// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/file_choosers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace penwick::fileChoosers {

// Holds the default choosers as replaceable function variables; each opens a Qt dialog, waits for
// it to end and returns an empty path or null when cancelled.
std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFile =
    [](QWidget* parent, const QString& title, const QString& name, const QString& filters) {
      QString selected;
      QString path = QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(name), filters, &selected);
      // With "CSV (*.csv)" the star is at 5 and the bracket at 10, so the four characters after
      // the star, ".csv", are appended. "Folder (*)" has no "*." and adds nothing.
      const int star = selected.indexOf("*.");
      if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty() && star >= 0)
        path += selected.mid(star + 1, selected.indexOf(')', star) - star - 1);
      return path;
    };

std::function<QString(QWidget*, const QString&, const QString&, const QString&)> openFile =
    [](QWidget* parent, const QString& title, const QString& folder, const QString& filters) {
      return QFileDialog::getOpenFileName(parent, title, folder, filters);
    };

std::function<std::shared_ptr<QPrinter>(QWidget*)> printer = [](QWidget* parent) -> std::shared_ptr<QPrinter> {
  auto chosen = std::make_shared<QPrinter>(QPrinter::HighResolution);
  // The dialog stores its settings in the printer it is given, so that same object is returned.
  QPrintDialog dialog(chosen.get(), parent);
  dialog.setWindowTitle("Print journal");
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return chosen;
};

}  // namespace penwick::fileChoosers
