// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/journal_progress_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme.h"

namespace penwick {

// Builds a centred column of title, hint and bar, and turns a fraction into one of the bar's whole
// steps. Nothing here advances by itself: the bar moves only when setProgress is called, on the
// GUI thread as for any widget.
JournalProgressPage::JournalProgressPage(const QString& doing, QWidget* parent) : QWidget(parent) {
  setObjectName("journalProgress");
  setAccessibleName(doing);
  auto* label = new QLabel(doing, this);
  label->setFont(sizedFont(fontSizes::pageTitle, QFont::Medium, label->font()));
  label->setAlignment(Qt::AlignCenter);
  auto* hint = new QLabel("Your notes come back as soon as this is done.", this);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  QPalette quiet = hint->palette();
  quiet.setColor(QPalette::WindowText, color(colors::secondaryText));
  hint->setPalette(quiet);
  _bar = new QProgressBar(this);
  _bar->setAccessibleName(doing);
  _bar->setRange(0, 1000);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  _bar->setMaximumWidth(360);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 0, 24, 0);
  layout->setSpacing(16);
  layout->addStretch(1);
  layout->addWidget(label);
  layout->addWidget(hint);
  layout->addWidget(_bar, 0, Qt::AlignHCenter);
  // With 1 part above and 2 below, a third of the spare height lies above the text.
  layout->addStretch(2);
}

void JournalProgressPage::setProgress(double done) {
  // Clamped before scaling, so 1.2 gives 1000 and -0.1 gives 0; 0.4567 rounds to 457.
  _bar->setValue(static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
}

}  // namespace penwick
