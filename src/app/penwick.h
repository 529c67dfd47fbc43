// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The root of the window: title, locale, and ending text editing on a click
// into an empty part of the window.
#include <QObject>
#include <QWidget>

#include <functional>

#include "startup.h"

namespace penwick {

class PenwickApp;
class StoreScope;

// Application-wide filter: a mouse press on something that takes no focus and
// is no control (an empty area, a label, a tile) clears the focus of its window,
// so the editor stops editing. Presses into text fields and controls keep the
// toolkit's usual focus handling.
class FocusReleaser : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Application-wide filter: Enter presses the focused button, as Space does.
class ButtonKeys : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class Penwick : public QWidget {
  Q_OBJECT
 public:
  Penwick(StartupValues values, StoreScope* scope, QWidget* parent = nullptr);
  PenwickApp* app() const { return _app; }

  enum class UnsavedChoice { SaveAgain, QuitAnyway };
  // Asked when the window closes while typed text has not been stored: a
  // dialog with "Save again" and "Quit anyway" unless replaced (tests).
  static std::function<UnsavedChoice(QWidget* parent, const QString& notice)> askUnsaved;

  // Ends the program as Ctrl+Q does, without asking: for a signal (a logout).
  // Text the journal still refuses after a few seconds goes to the recovery
  // file beside the journal and comes back at the next start.
  void endForSignal(int signal);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  PenwickApp* _app;
  StoreScope* _scope;
  bool _ending = false;
  bool _closing = false;
};

}  // namespace penwick
