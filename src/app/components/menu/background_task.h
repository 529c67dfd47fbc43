// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work for the main menu's dialogs that runs off the window's thread.
#include <QObject>
#include <QString>

#include <functional>

namespace penwick {

// Runs `work` on the global thread pool; `done` gets the error text ("" when it
// went well) on the window's thread, unless `owner` is gone by then.
void runInBackground(QObject* owner, std::function<void()> work, std::function<void(const QString& error)> done);

// Calls `onWindowThread` on the window's thread, unless `owner` is gone by then.
// For progress reported from inside the work.
void postToWindow(QObject* owner, std::function<void()> onWindowThread);

}  // namespace penwick
