// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/dialog_frame.h"

#include "theme.h"

namespace penwick {

DialogFrame frameDialog(QDialog* dialog, const QString& title) {
  dialog->setWindowTitle(title);
  dialog->setAccessibleName(title);
  DialogFrame frame;
  frame.heading = new QLabel(title, dialog);
  frame.heading->setFont(sizedFont(fontSizes::barHeading, QFont::DemiBold, frame.heading->font()));
  frame.close = new QPushButton("Close", dialog);
  frame.close->setAccessibleName("Close");
  QObject::connect(frame.close, &QPushButton::clicked, dialog, &QDialog::reject);
  return frame;
}

}  // namespace penwick
