// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/dialog_frame.h"

#include "theme.h"

namespace penwick {

// Gives a dialog its window title, accessible name and heading from one text, and a Close button;
// putting the returned widgets in a layout is left to the caller.
QLabel* titleDialog(QDialog* dialog, const QString& title) {
  dialog->setWindowTitle(title);
  dialog->setAccessibleName(title);
  auto* heading = new QLabel(title, dialog);
  heading->setFont(sizedFont(fontSizes::barHeading, QFont::DemiBold, heading->font()));
  return heading;
}

QPushButton* closeButton(QDialog* dialog) {
  auto* close = new QPushButton("Close", dialog);
  close->setAccessibleName("Close");
  // Closing this way ends the dialog as rejected, just as Escape does.
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  return close;
}

}  // namespace penwick
