// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every dialog of the main menu starts with: its title, heard by a screen
// reader too, a heading that repeats it, and a Close button.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace penwick {

struct DialogFrame {
  QLabel* heading = nullptr;
  QPushButton* close = nullptr;
};

DialogFrame frameDialog(QDialog* dialog, const QString& title);

}  // namespace penwick
