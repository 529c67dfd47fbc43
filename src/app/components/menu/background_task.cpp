// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/background_task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace penwick {

// Moves work to the global thread pool and brings its outcome back as a queued call on the
// application object, so callbacks run from the event loop on the window's thread.
void postToWindow(QObject* owner, std::function<void()> onWindowThread) {
  QPointer<QObject> guard(owner);
  QMetaObject::invokeMethod(
      qApp,
      [guard, f = std::move(onWindowThread)] {
        if (guard) f();
      },
      Qt::QueuedConnection);
}

void runInBackground(QObject* owner, std::function<void()> work, std::function<void(const QString&)> done) {
  QPointer<QObject> guard(owner);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)] {
    QString error;
    try {
      work();
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
      // An empty text means success to `done`, so an exception without a message is given one.
      if (error.isEmpty()) error = "unknown error";
    }
    postToWindow(guard, [done, error] { done(error); });
  });
}

}  // namespace penwick
