// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/journal_unavailable.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme.h"

namespace penwick {

// Stacks a heading, the reason, the system's message and a button in a centred column. The page
// opens nothing itself: a click on the button goes out as retryRequested, and whoever shows the
// page must connect to it and act.
JournalUnavailable::JournalUnavailable(const QString& reason, const QString& detail, QWidget* parent)
    : QWidget(parent) {
  setObjectName("journalUnavailable");
  setAccessibleName("Journal cannot be opened");
  auto* heading = new QLabel("Your journal cannot be opened", this);
  heading->setObjectName("heading");
  QFont font = heading->font();
  font.setPixelSize(fontSizes::pageTitle);
  heading->setFont(font);
  heading->setAlignment(Qt::AlignCenter);

  QString sentence = reason;
  // The reason comes as a clause without a full stop: "the file is damaged" becomes "The file is
  // damaged. Nothing has been changed in it." The test for empty is needed because an empty string
  // has no character 0 to write to.
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  _reason = new QLabel(sentence + ". Nothing has been changed in it.", this);
  _reason->setObjectName("reason");
  _reason->setAccessibleName(_reason->text());
  _reason->setTextFormat(Qt::PlainText);
  _reason->setWordWrap(true);
  _reason->setAlignment(Qt::AlignCenter);

  auto* technical = new QLabel(detail, this);
  technical->setObjectName("detail");
  technical->setTextFormat(Qt::PlainText);  // a path is shown as written, never as markup
  technical->setWordWrap(true);
  technical->setAlignment(Qt::AlignCenter);
  // Lets the message be selected and copied into a report.
  technical->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette quiet = technical->palette();
  quiet.setColor(QPalette::WindowText, color(colors::secondaryText));
  technical->setPalette(quiet);

  _retry = new QPushButton("Retry", this);
  _retry->setObjectName("retry");
  _retry->setAccessibleName("Retry");
  connect(_retry, &QPushButton::clicked, this, &JournalUnavailable::retryRequested);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 0, 40, 0);
  layout->setSpacing(16);
  layout->addStretch(1);
  layout->addWidget(heading);
  layout->addWidget(_reason);
  layout->addWidget(technical);
  layout->addWidget(_retry, 0, Qt::AlignHCenter);
  layout->addStretch(2);
}

}  // namespace penwick
