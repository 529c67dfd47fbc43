// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovered_text_restorer.h"

#include <cstdio>

#include "components/shell/notice_bar.h"
#include "provider/pending_saves.h"
#include "provider/recovery_file.h"
#include "store_scope.h"
#include "views/home_screen.h"

namespace penwick {

namespace {
// Puts back, at most once per start, text kept from an earlier session that could not be saved,
// and tells the user in a notice on the home screen. The constructor has the scope call check(),
// which returns without effect until the store is open and loaded.
const QString kNotice = QStringLiteral("recovered");

QString notes(int n) { return QString::number(n) + (n == 1 ? " note" : " notes"); }
}  // namespace

RecoveredTextRestorer::RecoveredTextRestorer(StoreScope* scope, HomeScreen* home, QObject* parent)
    : QObject(parent), _scope(scope), _home(home) {
  _scope->watch(this, [this] { check(); });
}

// A count of zero is left out: 2 and 1 end in "put back: 2 notes, and 1 note of its own, as the
// note had changed or was gone.", while 0 and 1 put the colon before "1 note".
QString RecoveredTextRestorer::noticeFor(int intoTheirNotes, int asNewNotes) {
  QString text = QStringLiteral("Text that could not be saved when Penwick last closed was put back");
  if (intoTheirNotes > 0) text += ": " + notes(intoTheirNotes);
  if (asNewNotes > 0)
    text += (intoTheirNotes > 0 ? QStringLiteral(", and ") : QStringLiteral(": ")) + notes(asNewNotes) +
            QStringLiteral(" of its own, as the note had changed or was gone");
  return text + ".";
}

void RecoveredTextRestorer::check() {
  // No store while the journal is locked: asking for one would open it.
  if (_done || !_scope->hasStore()) return;
  NotesProvider& store = _scope->read();
  if (!store.isOpen() || store.isLoading()) return;
  // Set before the attempt, so a call of check() caused by the put-back itself stops at the first
  // test, and a failed attempt is not repeated in this session.
  _done = true;
  try {
    const PutBack put = putBackRecoveredTexts(store);
    if (put.intoTheirNotes + put.asNewNotes == 0 || !_home) return;
    std::fprintf(stderr, "put back the unsaved text of %d notes from the last session\n", put.total());
    _home->notices()->showNotice(kNotice, noticeFor(put.intoTheirNotes, put.asNewNotes), QStringLiteral("Dismiss"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot put back the text kept from the last session: %s\n", e.what());
    if (_home)
      _home->notices()->showNotice(kNotice,
                                   "Text kept when Penwick last closed could not be put back yet: " +
                                       QString::fromStdString(failureInWords(e)) +
                                       ". It stays kept and is tried again at the next start.",
                                   QStringLiteral("Dismiss"));
  }
}

}  // namespace penwick
