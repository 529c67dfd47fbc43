// SPDX-License-Identifier: GPL-3.0-or-later
#include "idle_lock.h"

#include <QCoreApplication>
#include <QEvent>

namespace penwick {

IdleLock::IdleLock(QObject* parent) : QObject(parent) {
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, &IdleLock::idle);
  // A filter on the application sees the events of every object in its thread, whichever window
  // has the focus.
  qApp->installEventFilter(this);
}

IdleLock::~IdleLock() {
  // The application object may already be gone when this is destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

void IdleLock::setMinutes(int minutes) {
  _minutes = minutes;
  setInterval(minutes * 60 * 1000);
}

void IdleLock::setInterval(int milliseconds) {
  _interval = milliseconds;
  restart();
}

void IdleLock::restart() {
  if (_interval > 0)
    _timer.start(_interval);
  else
    _timer.stop();
}

bool IdleLock::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      // Every event reaches every object it passes through; one restart a
      // second is plenty.
      if (_timer.isActive() && _timer.remainingTime() > _interval - 1000) break;
      // With a wait of 300000 ms, input is passed over while more than 299000 remain. A timer that
      // has run out is not active, so the first input after idle() starts a new wait.
      restart();
      break;
    default:
      break;
  }
  // Input is only watched, and goes on to its receiver.
  return false;
}

}  // namespace penwick
