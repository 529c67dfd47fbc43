// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's file and print dialogs as the main menu's dialogs use them;
// tests put their own answers in place.
#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace penwick::fileChoosers {

// Where to save: (parent, title, suggested name, filters) → the chosen path,
// or an empty text when cancelled. A name without a suffix takes the suffix of
// the filter chosen in the dialog.
extern std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFile;
// One existing file: (parent, title, starting folder, filters) → its path or "".
extern std::function<QString(QWidget*, const QString&, const QString&, const QString&)> openFile;
// The printer and its settings from the print dialog, or null when cancelled.
extern std::function<std::shared_ptr<QPrinter>(QWidget*)> printer;

}  // namespace penwick::fileChoosers
