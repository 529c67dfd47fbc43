// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's file dialogs as the main menu's dialogs use them; tests put
// their own answers in place.
#include <QString>

#include <functional>

class QWidget;

namespace penwick::fileChoosers {

// Where to save: (parent, title, suggested name, filters) → the chosen path,
// or an empty text when cancelled. A name without a suffix takes the suffix of
// the filter chosen in the dialog.
extern std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFile;
// One existing file: (parent, title, starting folder, filters) → its path or "".
extern std::function<QString(QWidget*, const QString&, const QString&, const QString&)> openFile;

}  // namespace penwick::fileChoosers
