// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/debouncer.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace penwick {

namespace {

// Delays an action until its wait passes without a newer one replacing it. A Debouncer holds only
// a ticket; the action and its timer live in one hub owned by the application object, so the
// application must exist before the first run. A timer event, a flush or quitting takes the entry
// out of the hub and runs it.
Debouncer::Clock& clockSlot() {
  static Debouncer::Clock clock;
  return clock;
}

// Milliseconds from the replaceable clock, else from the steady clock, which changes to the system
// time do not move.
std::int64_t now() {
  if (clockSlot()) return clockSlot()();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Owns every pending action on the main thread, keyed by an ever-growing
// ticket, so an action survives the Debouncer (and the editor) that made it.
class Hub : public QObject {
 public:
  Hub() : QObject(QCoreApplication::instance()) {
    // Closing the last window or quitting normally ends the event loop here.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flushAll(); });
  }

  std::uint64_t schedule(int ms, std::function<void()> action) {
    // Counts from 1, leaving 0 free to mean that a Debouncer has scheduled nothing.
    std::uint64_t ticket = ++_lastTicket;
    int timerId = startTimer(ms, Qt::PreciseTimer);
    _entries.emplace(ticket, Entry{timerId, now() + ms, std::move(action)});
    _byTimer.emplace(timerId, ticket);
    return ticket;
  }

  bool pending(std::uint64_t ticket) const { return _entries.count(ticket) != 0; }

  void cancel(std::uint64_t ticket) { take(ticket); }

  void fire(std::uint64_t ticket) {
    // The entry is gone before its action runs, so the action can schedule again and a second fire
    // of this ticket does nothing.
    auto action = take(ticket);
    if (action) action();
  }

  void flushAll() {
    // Emptied first, so whatever an action schedules meanwhile lands in the fresh map and waits
    // its own time. The old entries run in ticket order, the order they were scheduled.
    auto entries = std::exchange(_entries, {});
    _byTimer.clear();
    for (auto& [ticket, entry] : entries) killTimer(entry.timerId);
    for (auto& [ticket, entry] : entries) entry.action();
  }

  int count() const { return static_cast<int>(_entries.size()); }

 protected:
  void timerEvent(QTimerEvent* event) override {
    auto it = _byTimer.find(event->timerId());
    if (it == _byTimer.end()) return;
    const std::uint64_t ticket = it->second;
    Entry& entry = _entries.at(ticket);
    const std::int64_t left = entry.due - now();
    if (left <= 0) return fire(ticket);
    // Not due yet by the clock: wait for the rest.
    killTimer(entry.timerId);
    _byTimer.erase(it);
    // With 500 ms asked and only 200 passed by the clock, the new timer gets 300. The ticket stays
    // the same, so cancel and flush still find the entry.
    entry.timerId = startTimer(static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())),
                               Qt::PreciseTimer);
    _byTimer.emplace(entry.timerId, ticket);
  }

 private:
  struct Entry {
    int timerId;
    std::int64_t due;  // by the clock
    std::function<void()> action;
  };

  std::function<void()> take(std::uint64_t ticket) {
    auto it = _entries.find(ticket);
    if (it == _entries.end()) return {};
    // Qt timers repeat until killed, so this is also needed after a timer has fired.
    killTimer(it->second.timerId);
    _byTimer.erase(it->second.timerId);
    auto action = std::move(it->second.action);
    _entries.erase(it);
    return action;
  }

  // Shared by every hub, so a ticket from an earlier application never matches.
  static inline std::uint64_t _lastTicket = 0;
  std::map<std::uint64_t, Entry> _entries;
  std::unordered_map<int, std::uint64_t> _byTimer;
};

QPointer<Hub>& hubSlot() {
  static QPointer<Hub> hub;
  return hub;
}

Hub* hub() {
  auto& slot = hubSlot();
  // The application deletes its hub as a child, which nulls the slot; a later application gets a
  // new one.
  if (!slot) slot = new Hub();
  return slot;
}

}  // namespace

void Debouncer::run(std::function<void()> action) {
  Hub* h = hub();
  // A ticket that has already run is unknown to the hub, so cancelling it is harmless.
  if (_pending) h->cancel(_pending);
  _pending = h->schedule(_milliseconds, std::move(action));
}

bool Debouncer::isPending() const { return _pending && hubSlot() && hubSlot()->pending(_pending); }

void Debouncer::flush() {
  if (_pending && hubSlot()) hubSlot()->fire(_pending);
}

void Debouncer::flushAll() {
  if (hubSlot()) hubSlot()->flushAll();
}

int Debouncer::pendingCount() { return hubSlot() ? hubSlot()->count() : 0; }

void Debouncer::setClock(Clock clock) { clockSlot() = std::move(clock); }

}  // namespace penwick
