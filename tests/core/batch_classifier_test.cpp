// SPDX-License-Identifier: GPL-3.0-or-later
// Classify all over the worker's threads: every note answered and stored once
// whatever thread ran it, a note the user classifies meanwhile goes before the
// rest of the run, and a cancelled run stores what was on its way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics.h"
#include "nlp_fixtures.h"
#include "worker/batch_classifier.h"
#include "worker/isolate_utils.h"

using namespace penwick;
using penwick::testing::pumpUntil;

namespace {

class BatchRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    models = penwick::testing::fixtureModels();
    vocabs = penwick::testing::fixtureVocabs();
  }
  void SetUp() override { setDiagnosticOutput(nullptr); }
  void TearDown() override { setDiagnosticOutput(stdout); }

  // A journal of `count` notes n0, n1, … and the batch over it on `threads` threads.
  void make(int count, int threads, const std::string& text = "joy good") {
    for (int i = 0; i < count; ++i) {
      Note note{"n" + std::to_string(i)};
      note.text = text;
      journal[note.uuid] = note;
      uuids.push_back(note.uuid);
    }
    worker.start(threads);
    batch = std::make_unique<BatchClassifier>(
        worker, models, vocabs,
        [this](const Note& sent, const Dict& result) {
          ++stored[sent.uuid];
          order.push_back(sent.uuid);
          EXPECT_EQ(toText(*find(result, "noteId")), sent.uuid);
        },
        [this](const std::string& uuid) -> std::optional<Note> {
          auto it = journal.find(uuid);
          return it == journal.end() ? std::nullopt : std::optional<Note>(it->second);
        });
  }

  static inline ModelAddresses models;
  static inline VocabDicts vocabs;
  IsolateUtils worker;
  std::map<std::string, Note> journal;
  std::vector<std::string> uuids;
  std::map<std::string, int> stored;
  std::vector<std::string> order;
  std::unique_ptr<BatchClassifier> batch;
};

}  // namespace

TEST_F(BatchRun, StoresEveryAnswerOnceOverAllThreads) {
  make(300, 4);
  journal.erase("n5");  // deleted before its turn
  journal["n6"].text = " \n";  // nothing to classify
  int progressCalls = 0;
  batch->addListener([&] { ++progressCalls; });
  batch->start(uuids);
  EXPECT_TRUE(batch->progress().running);
  ASSERT_TRUE(pumpUntil([&] { return !batch->progress().running; }));
  EXPECT_EQ(batch->progress().done, 300);
  EXPECT_EQ(batch->progress().total, 300);
  EXPECT_EQ(stored.size(), 298u);
  for (const auto& [uuid, times] : stored) EXPECT_EQ(times, 1) << uuid;
  EXPECT_FALSE(stored.contains("n5"));
  EXPECT_FALSE(stored.contains("n6"));
  EXPECT_GT(progressCalls, 0);
}

TEST_F(BatchRun, NoteClassifiedDuringTheRunGoesBeforeTheRest) {
  // One thread: the run keeps two requests on their way, so the note the user
  // classifies waits behind those two at most, never behind the rest.
  make(200, 1);
  batch->start(uuids);
  ASSERT_TRUE(pumpUntil([&] { return order.size() >= 3; }));
  const std::size_t storedWhenSent = order.size();
  std::optional<std::size_t> storedWhenAnswered;
  Note mine{"mine"};
  mine.text = "sad bad";
  makePrediction(mine, models, vocabs, worker,
                 [&](const Note&, const Dict&) { storedWhenAnswered = order.size(); });
  ASSERT_TRUE(pumpUntil([&] { return !batch->progress().running && storedWhenAnswered; }));
  EXPECT_LE(*storedWhenAnswered - storedWhenSent, 2u);
  EXPECT_EQ(order.size(), 200u);
}

TEST_F(BatchRun, CancelStoresWhatWasOnItsWayAndSendsNoMore) {
  make(500, 2);
  batch->start(uuids);
  ASSERT_TRUE(pumpUntil([&] { return order.size() >= 10; }));
  batch->cancel();
  const int total = batch->progress().total;
  EXPECT_LE(total, int(order.size()) + 2 * worker.threadCount());
  ASSERT_TRUE(pumpUntil([&] { return !batch->progress().running; }));
  EXPECT_EQ(int(order.size()), total);
  EXPECT_EQ(batch->progress().done, total);
  // A new run takes up the rest.
  std::vector<std::string> rest;
  for (const std::string& uuid : uuids)
    if (!stored.contains(uuid)) rest.push_back(uuid);
  batch->start(rest);
  ASSERT_TRUE(pumpUntil([&] { return !batch->progress().running; }));
  EXPECT_EQ(stored.size(), 500u);
  for (const auto& [uuid, times] : stored) EXPECT_EQ(times, 1) << uuid;
}
