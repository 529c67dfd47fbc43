// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every dialog of the main menu has: its title, heard by a screen reader
// too, a heading that repeats it, and a Close button.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace penwick {

// Names the dialog and returns its heading.
QLabel* titleDialog(QDialog* dialog, const QString& title);
// Made where the dialog's other buttons are, so the keys reach it in its place.
QPushButton* closeButton(QDialog* dialog);

}  // namespace penwick
