// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes the notes store on first lookup and rebuilds the widgets that watch it
// after its notifications, once per event-loop turn however many arrive.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "provider/notes_provider.h"
#include "provider/pending_saves.h"

namespace penwick {

class StoreScope : public QObject {
  Q_OBJECT
 public:
  using Factory = std::function<std::unique_ptr<NotesProvider>()>;
  // The default factory makes the store over the user's database.
  explicit StoreScope(Factory factory = defaultFactory(), QObject* parent = nullptr);
  ~StoreScope() override;
  static Factory defaultFactory();

  // Looks the store up and calls `rebuild` after its notifications while
  // `subscriber` lives; a second call by the same subscriber replaces the first.
  NotesProvider& watch(QObject* subscriber, std::function<void()> rebuild);
  // Looks the store up without subscribing.
  NotesProvider& read();
  // Typed text on its way to the store: kept and retried until it lands.
  PendingSaves& saves();
  // The saves, if any were ever made.
  PendingSaves* existingSaves() const { return _saves.get(); }

  // Drops a store that could not open and makes a new one over the same file;
  // the watchers are rebuilt once it has opened or failed again.
  void reopen();
  // Closes the store (every connection); the next lookup opens it anew.
  // Nothing may hold on to the old one.
  void close();

  // Whether a lookup has made the store yet.
  bool hasStore() const { return _store != nullptr; }
  // Grows each time a new store is made: what was built on an older one
  // (pages hold the store by reference) must be built again.
  std::uint64_t generation() const { return _generation; }

  // How often the journal is looked at for other programs' writes.
  static constexpr int kOtherWritersMs = 1000;
  // Looks now (NotesProvider::noticeOtherWriters); a failure waits for the next look.
  void noticeOtherWriters();

 private:
  NotesProvider& store();
  void scheduleRebuild();
  void rebuild();
  void lookForOtherWriters();

  struct Subscription {
    QPointer<QObject> subscriber;
    std::function<void()> rebuild;
  };

  Factory _factory;
  std::unique_ptr<NotesProvider> _store;
  std::unique_ptr<PendingSaves> _saves;
  std::vector<Subscription> _subscriptions;
  bool _rebuildPending = false;
  std::uint64_t _generation = 0;
  QTimer* _otherWriters = nullptr;
};

}  // namespace penwick
