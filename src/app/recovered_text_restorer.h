// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Puts text kept in the recovery file when the program last had to end back
// into the journal, once the store has read its notes, and says so above the
// pages.
#include <QObject>
#include <QPointer>

namespace penwick {

class HomeScreen;
class StoreScope;

class RecoveredTextRestorer : public QObject {
  Q_OBJECT
 public:
  RecoveredTextRestorer(StoreScope* scope, HomeScreen* home, QObject* parent = nullptr);

  // The words of the notice for what was put back.
  static QString noticeFor(int intoTheirNotes, int asNewNotes);

 private:
  void check();

  StoreScope* _scope;
  QPointer<HomeScreen> _home;
  bool _done = false;
};

}  // namespace penwick
