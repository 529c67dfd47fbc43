// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_scope.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace penwick {

StoreScope::StoreScope(Factory factory, QObject* parent) : QObject(parent), _factory(std::move(factory)) {}

// The store lives as long as the scope, which lives as long as the window.
StoreScope::~StoreScope() { _saves.reset(); }

StoreScope::Factory StoreScope::defaultFactory() {
  // The notes are read off the window's thread, so a large journal does not hold back the first frame.
  return [] { return std::make_unique<NotesProvider>(NotesProvider::eventLoop(), NotesProvider::Load::Background); };
}

NotesProvider& StoreScope::store() {
  if (!_store) {
    _store = _factory();
    ++_generation;
    _store->addListener([this] { scheduleRebuild(); });
    lookForOtherWriters();
  }
  return *_store;
}

void StoreScope::lookForOtherWriters() {
  if (!_otherWriters) {
    // Another program (penwick-cli import) may write to the journal: looked
    // for every second and whenever the window comes to the front.
    _otherWriters = new QTimer(this);
    _otherWriters->setInterval(kOtherWritersMs);
    connect(_otherWriters, &QTimer::timeout, this, &StoreScope::noticeOtherWriters);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) noticeOtherWriters();
      });
  }
  _otherWriters->start();
}

void StoreScope::noticeOtherWriters() {
  if (!_store || !_store->isOpen()) return;
  try {
    _store->noticeOtherWriters();
  } catch (const std::exception& e) {
    // Locked or busy: the next look will do.
    std::fprintf(stderr, "looking for other writers failed: %s\n", e.what());
  }
}

NotesProvider& StoreScope::watch(QObject* subscriber, std::function<void()> rebuild) {
  auto it = std::find_if(_subscriptions.begin(), _subscriptions.end(),
                         [&](const Subscription& s) { return s.subscriber == subscriber; });
  if (it != _subscriptions.end()) {
    it->rebuild = std::move(rebuild);
  } else {
    _subscriptions.push_back({subscriber, std::move(rebuild)});
  }
  return store();
}

NotesProvider& StoreScope::read() { return store(); }

void StoreScope::close() { _store.reset(); }

void StoreScope::reopen() {
  _store.reset();
  store();
}

PendingSaves& StoreScope::saves() {
  if (!_saves) _saves = std::make_unique<PendingSaves>([this](const Note& note) { store().updateNote(note); });
  return *_saves;
}

void StoreScope::scheduleRebuild() {
  if (_rebuildPending) return;
  _rebuildPending = true;
  QMetaObject::invokeMethod(this, &StoreScope::rebuild, Qt::QueuedConnection);
}

void StoreScope::rebuild() {
  _rebuildPending = false;
  std::erase_if(_subscriptions, [](const Subscription& s) { return s.subscriber.isNull(); });
  // A rebuild may add or drop subscriptions; work on a copy.
  auto subscriptions = _subscriptions;
  for (auto& s : subscriptions) {
    if (s.subscriber) s.rebuild();
  }
}

}  // namespace penwick
