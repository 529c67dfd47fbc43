// SPDX-License-Identifier: GPL-3.0-or-later
#include "penwick.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QCloseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdio>

#include "app.h"
#include "base/debouncer.h"
#include "base/paths.h"
#include "base/version.h"
#include "provider/recovery_file.h"
#include "shortcuts.h"
#include "store_scope.h"
#include "window_settings.h"

namespace penwick {

bool FocusReleaser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(watched);
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused->window() != target->window()) return false;
  // The toolkit gives the focus to the nearest ancestor that takes it by click;
  // when there is one, or the press lands on a control, leave it be.
  for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if ((w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus && w->isEnabled()) return false;
    if (qobject_cast<QAbstractButton*>(w)) return false;
  }
  focused->clearFocus();
  return false;
}

std::function<Penwick::UnsavedChoice(QWidget*, const QString&)> Penwick::askUnsaved = [](QWidget* parent,
                                                                                       const QString& notice) {
  QMessageBox box(QMessageBox::Warning, "Penwick", "Some of what you typed is not saved yet.", QMessageBox::NoButton,
                  parent);
  box.setInformativeText(notice);
  box.setAccessibleName("Unsaved text");
  QPushButton* again = box.addButton("Save again", QMessageBox::AcceptRole);
  again->setAccessibleName("Save again");
  QPushButton* quit = box.addButton("Quit anyway", QMessageBox::DestructiveRole);
  quit->setAccessibleName("Quit anyway");
  box.setDefaultButton(again);
  box.setEscapeButton(again);
  box.exec();
  return box.clickedButton() == quit ? UnsavedChoice::QuitAnyway : UnsavedChoice::SaveAgain;
};

void Penwick::closeEvent(QCloseEvent* event) {
  _closing = true;
  // Whatever waits in a delay is written now; what the store refuses is asked
  // about, unless the program is being ended: then it is kept for the next start.
  Debouncer::flushAll();
  PendingSaves* saves = _scope ? _scope->existingSaves() : nullptr;
  while (saves && !_ending && !saves->flush()) {
    if (!askUnsaved || askUnsaved(this, saves->notice()) == UnsavedChoice::QuitAnyway) break;
  }
  if (saves && _ending) {
    try {
      saves->flushOrKeep(recoveryPathFor(_scope->read().databasePath()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cannot keep the unsaved text: %s\n", e.what());
    }
  }
  saveWindowSettings(*this);
  _closing = false;
  event->accept();
}

void Penwick::endForSignal(int signal) {
  std::fprintf(stderr, "ending on signal %d\n", signal);
  _ending = true;
  // A question on screen would wait for an answer nobody gives.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  if (_closing) return;  // the close under way sees _ending
  close();
  QCoreApplication::quit();
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || !button->hasFocus() || !button->isEnabled()) return false;
  button->animateClick();
  return true;
}

Penwick::Penwick(StartupValues values, StoreScope* scope, QWidget* parent) : QWidget(parent), _scope(scope) {
  setWindowTitle("Penwick");
  QGuiApplication::setApplicationDisplayName("Penwick");
  QGuiApplication::setDesktopFileName(kAppId);
  setWindowIcon(QIcon(QString::fromStdString((assetRoot() / "assets" / "images" / "icon.png").string())));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  // One filter for the application; a second root (tests) reuses it.
  static FocusReleaser* releaser = [] {
    auto* r = new FocusReleaser(qApp);
    qApp->installEventFilter(r);
    return r;
  }();
  Q_UNUSED(releaser);
  static ButtonKeys* buttonKeys = [] {
    auto* k = new ButtonKeys(qApp);
    qApp->installEventFilter(k);
    return k;
  }();
  Q_UNUSED(buttonKeys);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _app = new PenwickApp(std::move(values), scope, this);
  layout->addWidget(_app);
  resize(1100, 760);
  setMinimumSize(320, 360);
  bindShortcut(ShortcutId::kQuit, this, this, [this] { close(); });
  restoreWindowSettings(*this);
}


}  // namespace penwick
