// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/debouncer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hand_clock.h"

using namespace penwick;
using penwick::testing::HandClock;

namespace {

// Runs the event loop until `done` or `ms` have passed.
template <class F>
bool runUntil(F done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

void runFor(int ms) {
  runUntil([] { return false; }, ms);
}

class DebouncerTest : public ::testing::Test {
 protected:
  void TearDown() override { Debouncer::flushAll(); }
  std::vector<std::string> fired;
  std::function<void()> record(std::string what) {
    return [this, what] { fired.push_back(what); };
  }
};

}  // namespace

TEST_F(DebouncerTest, BurstFiresOnceWithTheLastAction) {
  HandClock clock;
  Debouncer d(60);
  for (int i = 0; i < 5; ++i) {
    d.run(record("run " + std::to_string(i)));
    clock.advance(15);
    runFor(5);
  }
  // 75 ms after the first run, 15 after the last. The event loop runs longer
  // than a timer of the first run's would wait: nothing may fire.
  runFor(150);
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(d.isPending());
  clock.advance(45);
  EXPECT_TRUE(runUntil([&] { return !fired.empty(); }, 10000));
  clock.advance(1000);
  runFor(150);
  EXPECT_EQ(fired, std::vector<std::string>{"run 4"});
  EXPECT_FALSE(d.isPending());
}

TEST_F(DebouncerTest, PendingActionOutlivesItsDebouncer) {
  {
    Debouncer d(20);
    d.run(record("late save"));
  }
  EXPECT_EQ(Debouncer::pendingCount(), 1);
  EXPECT_TRUE(runUntil([&] { return !fired.empty(); }, 10000));
  EXPECT_EQ(fired, std::vector<std::string>{"late save"});
}

TEST_F(DebouncerTest, FlushRunsPendingActionsAtOnceAndOnlyOnce) {
  Debouncer a(10000), b(10000), idle(10000);
  a.run(record("a"));
  b.run(record("b"));
  a.flush();
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
  EXPECT_FALSE(a.isPending());
  EXPECT_TRUE(b.isPending());
  idle.flush();  // nothing pending: nothing happens

  a.run(record("a again"));
  Debouncer::flushAll();  // oldest first
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "a again"}));
  EXPECT_EQ(Debouncer::pendingCount(), 0);
  runFor(30);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(DebouncerTest, QuittingTheApplicationWritesWhatIsWaiting) {
  Debouncer d(10000);
  d.run(record("typed before quit"));
  // The program's normal end: the event loop quits (as when the last window closes).
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  QCoreApplication::exec();
  EXPECT_EQ(fired, std::vector<std::string>{"typed before quit"});
}
