// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/diagnostics.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "nlp_fixtures.h"
#include "vector_paths.h"
#include "worker/isolate_utils.h"

using namespace penwick;
using penwick::testing::emotionFixtureVocab;
using penwick::testing::fixture;
using penwick::testing::pumpUntil;
using penwick::testing::sentimentFixtureVocab;
using penwick::testing::OutputCapture;

namespace {

// Sends notes to the inference worker and checks the replies, the threads they come from and what
// is printed. The fixture loads its models and vocabularies once for the suite and starts a new
// worker for each test. Replies arrive in two ways: inference and makePrediction need the test to
// pump the Qt event loop until the callback has run, whereas a responsePort set by hand runs on
// the worker thread and needs a promise or a lock. Further tests cover batch requests on several
// threads, agreement between vector paths, and the thread count.
class Worker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    models = penwick::testing::fixtureModels();
    vocabs = penwick::testing::fixtureVocabs();
  }
  void SetUp() override {
    setDiagnosticOutput(nullptr);
    worker.start();
  }
  void TearDown() override { setDiagnosticOutput(stdout); }

  // Passing a sentiment vocabulary replaces the fixture's, which lets a test make one request
  // fail. The response port is left empty for the test or inference to fill in.
  IsolateData request(const std::string& uuid, const std::string& text, VocabPtr sentimentVocab = nullptr) {
    return IsolateData{text,          uuid, models[0].second, models[1].second, vocabs[0].second,
                       sentimentVocab ? sentimentVocab : vocabs[1].second, {}};
  }

  // Entry 0 is used as emotion and entry 1 as sentiment, here and in the vocabularies below.
  static inline ModelAddresses models;
  static inline VocabDicts vocabs;
  // Built anew for each test and destroyed only after the test body's locals are gone. Callbacks
  // that capture locals by reference must therefore have run before the body returns.
  IsolateUtils worker;
};

// The key must be present, as the result of find is dereferenced unchecked.
std::string text(const Dict& d, const char* key) { return toText(*find(d, key)); }

}  // namespace

TEST_F(Worker, RunsOnItsNamedThread) {
  // responsePort runs on the worker itself, so the names come back through a future.
  std::promise<std::pair<std::string, std::string>> names;
  auto answered = names.get_future();
  IsolateData r = request("n", "joy");
  r.responsePort = [&](PredictionReply) {
    // A Linux thread name holds at most 15 bytes plus the terminator, so this buffer fits any.
    // \"InferenceIsolate\" has 16 letters and loses its last.
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    names.set_value({currentThreadName(), buf});
  };
  worker.send(std::move(r));
  // The time limit turns a lost reply into a failure. It has to be an ASSERT, because get() below
  // would otherwise block for good.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [name, osName] = answered.get();
  EXPECT_EQ(name, "InferenceIsolate");
  EXPECT_EQ(osName, "InferenceIsolat");  // Linux keeps 15 bytes
  EXPECT_THROW(worker.start(), std::logic_error);
}

TEST_F(Worker, RepliesInOrderOnTheMainThread) {
  std::vector<PredictionReply> replies;
  std::vector<bool> onMainThread;
  auto collect = [&](PredictionReply reply) {
    onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    replies.push_back(std::move(reply));
  };
  // The first text is far longer than the second, so replies ordered by speed and not by arrival
  // would show up here.
  inference(worker, request("first", std::string(3000, 'x') + " fear bad"), collect);
  inference(worker, request("second", "joy good"), collect);
  ASSERT_TRUE(pumpUntil([&] { return replies.size() == 2; }));
  EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
  ASSERT_TRUE(replies[0].result && replies[1].result);
  const Dict& first = *replies[0].result;
  // Collected in iteration order, so the comparison covers the order of the keys as well as their
  // names.
  std::vector<std::string> keys;
  for (const auto& [k, v] : first) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"noteId", "emotionLabel", "emotionScore", "sentimentLabel", "sentimentScore",
                                            "emotionRunnerUp", "emotionRunnerUpScore"}));
  EXPECT_EQ(text(first, "noteId"), "first");
  EXPECT_EQ(text(first, "emotionLabel"), "fear");
  EXPECT_EQ(text(first, "sentimentLabel"), "NEGATIVE");
  EXPECT_EQ(text(first, "sentimentScore"), "0.875");
  EXPECT_EQ(text(*replies[1].result, "noteId"), "second");
  EXPECT_EQ(text(*replies[1].result, "emotionLabel"), "joy");
}

TEST_F(Worker, ResultNamesTheRunnerUp) {
  // Scores: "elated" [0, 4, 0, 0, 0, 0] at most with "fear" [0, 0, 0, 0, 2, 0]:
  // joy leads and fear is second; the pane names both when joy is unsure.
  std::vector<PredictionReply> replies;
  inference(worker, request("n", "elated fear"), [&](PredictionReply r) { replies.push_back(std::move(r)); });
  ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
  ASSERT_TRUE(replies[0].result);
  const Dict& result = *replies[0].result;
  // Softmax over the scores 4, 2 and four zeros: each zero adds e^0 = 1, hence the 4 in the
  // divisor. Joy gets 54.60 / 65.99, about 0.827, and fear 7.39 / 65.99, about 0.112.
  const double e2 = std::exp(2.0), e4 = std::exp(4.0);
  EXPECT_EQ(text(result, "emotionLabel"), "joy");
  EXPECT_NEAR(std::get<double>(*find(result, "emotionScore")), e4 / (e4 + e2 + 4), 1e-6);
  EXPECT_EQ(text(result, "emotionRunnerUp"), "fear");
  EXPECT_NEAR(std::get<double>(*find(result, "emotionRunnerUpScore")), e2 / (e4 + e2 + 4), 1e-6);
}

// Two requests that fail for different reasons go ahead of a good one. Each must get its own error
// reply, and the worker must live on to answer the third.
TEST_F(Worker, FailedRequestGetsAnErrorAndTheNextSucceeds) {
  // A copy, because erasing from the vocabulary the suite shares would break the tests that
  // follow.
  auto noPad = std::make_shared<Vocab>(sentimentFixtureVocab());
  noPad->erase("<PAD>");
  std::vector<PredictionReply> replies;
  auto collect = [&](PredictionReply reply) { replies.push_back(std::move(reply)); };
  inference(worker, request("broken", "good", noPad), collect);
  IsolateData badAddress = request("no model", "good");
  badAddress.emotionAddress = 0;
  inference(worker, std::move(badAddress), collect);
  inference(worker, request("fine", "good"), collect);
  ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
  EXPECT_FALSE(replies[0].result);
  EXPECT_EQ(replies[0].error, "sentiment vocabulary has no <PAD>");
  EXPECT_FALSE(replies[1].result);
  EXPECT_NE(replies[1].error.find("address 0"), std::string::npos) << replies[1].error;
  ASSERT_TRUE(replies[2].result);
  EXPECT_EQ(text(*replies[2].result, "sentimentLabel"), "POSITIVE");
}

TEST_F(Worker, MakePredictionPrintsAndHandsOnTheResult) {
  std::vector<std::pair<std::string, Dict>> results;
  auto onResult = [&](const Note& note, const Dict& result) { results.emplace_back(note.uuid, result); };
  Note note{"note-1"};
  note.text = "good joy" + std::string(300, ' ') + "\nfear";  // two chunks voting joy and fear: joy wins the tie
  OutputCapture capture;
  makePrediction(note, models, vocabs, worker, onResult);
  bool done = pumpUntil([&] { return results.size() == 1; });
  std::string out = capture.text();
  ASSERT_TRUE(done);
  const Dict& result = results[0].second;
  EXPECT_EQ(results[0].first, "note-1");
  EXPECT_EQ(text(result, "emotionLabel"), "joy");
  // The printed line keeps the five keys scripts read; the runner-up stays in the result.
  ASSERT_TRUE(find(result, "emotionRunnerUp"));
  // The prediction line and its line break must be the entire output, so any extra diagnostic text
  // on stdout fails here.
  EXPECT_EQ(out, predictionLine(result) + "\n");
  EXPECT_EQ(out.find("RunnerUp"), std::string::npos) << out;
  EXPECT_TRUE(out.starts_with("{noteId: note-1, emotionLabel: joy, emotionScore: 0.")) << out;
  // Over 255 words, so sentiment reads two windows: "good" 0.75 and "fear" (unknown) 0: mean 0.375.
  EXPECT_TRUE(out.ends_with(", sentimentLabel: POSITIVE, sentimentScore: 0.375}\n")) << out;
}

// A failure must reach stderr as one line and the error callback as a reason, while stdout stays
// empty and the result callback is not called.
TEST_F(Worker, MakePredictionFailureIsOneErrorLine) {
  bool called = false;
  // Copies the list, so replacing its sentiment entry below leaves the suite's own list as it was.
  VocabDicts broken = vocabs;
  auto noPad = std::make_shared<Vocab>(sentimentFixtureVocab());
  noPad->erase("<PAD>");
  broken[1].second = noPad;
  Note note{"note-2"};
  note.text = "good";
  OutputCapture stdoutCapture, stderrCapture(stderr);
  std::string reason;
  makePrediction(
      note, models, broken, worker, [&](const Note&, const Dict&) { called = true; },
      [&](const Note& n, const std::string& why) { reason = n.uuid + ": " + why; });
  // A later request proves the failed one has been answered.
  std::vector<PredictionReply> later;
  inference(worker, request("after", "good"), [&](PredictionReply r) { later.push_back(std::move(r)); });
  bool done = pumpUntil([&] { return later.size() == 1; });
  std::string err = stderrCapture.text();
  std::string out = stdoutCapture.text();
  ASSERT_TRUE(done);
  EXPECT_FALSE(called);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "cannot classify note note-2: sentiment vocabulary has no <PAD>\n");
  EXPECT_EQ(reason, "note-2: sentiment vocabulary has no <PAD>");
}

TEST(MakePrediction, ChecksBeforeSending) {
  // The worker is never started: anything that reached send() would throw std::logic_error.
  IsolateUtils idle;
  // Nothing in this test gets as far as opening a model, so the addresses can be arbitrary
  // numbers.
  ModelAddresses models{{"emotion", 1}, {"sentiment", 2}};
  auto vocab = std::make_shared<const Vocab>();
  VocabDicts vocabs{{"emotion", vocab}, {"sentiment", vocab}};
  auto never = [](const Note&, const Dict&) { ADD_FAILURE() << "callback called"; };

  Note empty{"e"};
  OutputCapture capture;
  // Everything but the text is in place here, so only the empty note can stop the call. Had it
  // gone on to send(), that would have thrown.
  EXPECT_NO_THROW(makePrediction(empty, models, vocabs, idle, never));
  EXPECT_EQ(capture.text(), "");

  Note note{"n"};
  note.text = "hello";
  struct Case {
    ModelAddresses models;
    VocabDicts vocabs;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{{"emotion", 1}}, vocabs, "no model address for \"sentiment\""},
           {models, {{"sentiment", vocab}}, "no vocabulary for \"emotion\""},
           {models, {{"emotion", vocab}, {"sentiment", nullptr}}, "the \"sentiment\" entry is not a vocabulary"},
       }) {
    // The logic_error from send() is not a runtime_error, so a request that slipped past the
    // checks would escape this handler and fail the test.
    try {
      makePrediction(note, c.models, c.vocabs, idle, never);
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // With complete input the call does reach send() and throws. This shows that the checks stopped
  // the calls above, not something that blocks every call.
  EXPECT_THROW(makePrediction(note, models, vocabs, idle, never), std::logic_error);
}

namespace {

// Replies as the worker threads deliver them, in that order.
struct Delivered {
  // Guards the replies and thread names, which several worker threads append to.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, PredictionReply>> replies;  // note id, reply
  std::vector<std::string> threadNames;
  std::set<std::thread::id> threads;

  // Makes a port that files a reply under its note id. The before hook runs outside the lock: a
  // hook that waits for other threads would otherwise keep them from delivering. The port holds a
  // plain pointer to this object, which must outlive every request using it.
  std::function<void(PredictionReply)> port(const std::string& uuid, const std::function<void()>& before = {}) {
    return [this, uuid, before](PredictionReply reply) {
      if (before) before();
      std::lock_guard lock(mutex);
      replies.emplace_back(uuid, std::move(reply));
      // Added under the same lock as the reply, so equal indices in the two vectors belong
      // together.
      threadNames.push_back(currentThreadName());
      changed.notify_all();
    };
  }
  // The condition is checked before sleeping, so replies that came in earlier count too. Returns
  // false if fewer than count have arrived after 30 seconds.
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return replies.size() >= count; });
  }
};

}  // namespace

TEST_F(Worker, BatchLaneRunsOnEveryThreadAtOnceAndAnswersEachRequestOnce) {
  IsolateUtils pool;
  pool.start(3);
  EXPECT_EQ(pool.threadCount(), 3);
  // Each of the first replies waits until three threads are in one at once:
  // only three threads running side by side get past it.
  std::mutex mutex;
  std::condition_variable allIn;
  std::set<std::thread::id> inside;
  bool timedOut = false;
  auto meet = [&] {
    std::unique_lock lock(mutex);
    inside.insert(std::this_thread::get_id());
    allIn.notify_all();
    // The set only grows, so once three different threads have entered, each later reply passes
    // without waiting. With fewer threads at work the wait would run out and set the flag.
    if (!allIn.wait_for(lock, std::chrono::seconds(30), [&] { return inside.size() >= 3; })) timedOut = true;
  };
  Delivered delivered;
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests; ++i) {
    IsolateData r = request("b" + std::to_string(i), i % 2 ? "joy good" : "fear bad");
    if (i == 7) r.emotionAddress = 0;  // fails, and is answered like the rest
    r.responsePort = delivered.port(r.noteUuid, meet);
    pool.sendBatch(std::move(r));
  }
  ASSERT_TRUE(delivered.waitFor(kRequests));
  EXPECT_FALSE(timedOut);
  std::lock_guard lock(delivered.mutex);
  EXPECT_EQ(inside.size(), 3u);
  std::set<std::string> ids, names(delivered.threadNames.begin(), delivered.threadNames.end());
  for (const auto& [uuid, reply] : delivered.replies) {
    // insert reports false for an id already in the set, which exposes a second reply to one
    // request. The size check after the loop covers missing ones.
    EXPECT_TRUE(ids.insert(uuid).second) << uuid << " answered twice";
    EXPECT_EQ(reply.result.has_value(), uuid != "b7") << uuid;
    if (reply.result) {
      EXPECT_EQ(text(*reply.result, "noteId"), uuid);
    }
  }
  EXPECT_EQ(ids.size(), std::size_t(kRequests));
  // Three threads but only two names, since the set folds a name that two of them share.
  EXPECT_EQ(names, (std::set<std::string>{"InferenceIsolate", "InferenceHelper"}));
}

// A single thread is held inside its first reply while the others queue up. Once released, it must
// take the single request, sent last, before the five batch requests sent earlier.
TEST_F(Worker, SingleRequestGoesBeforeTheWaitingBatchOnInferenceIsolate) {
  IsolateUtils pool;
  pool.start(1);
  // The worker sets entered when it is inside the first reply; the test sets gate to let it go on.
  std::promise<void> entered, gate;
  std::shared_future<void> open = gate.get_future().share();
  Delivered delivered;
  IsolateData first = request("running", "joy");
  first.responsePort = delivered.port("running", [&] {
    entered.set_value();
    open.wait();
  });
  pool.sendBatch(std::move(first));
  // Without this wait the single request could be queued before the thread had taken \"running\",
  // and the order would be down to timing.
  entered.get_future().wait();  // the batch request is on its way: the rest wait
  for (int i = 0; i < 5; ++i) {
    IsolateData r = request("b" + std::to_string(i), "sad");
    r.responsePort = delivered.port(r.noteUuid);
    pool.sendBatch(std::move(r));
  }
  IsolateData single = request("single", "good");
  single.responsePort = delivered.port("single");
  pool.send(std::move(single));
  gate.set_value();
  // One running request, one single and five from the batch make seven.
  ASSERT_TRUE(delivered.waitFor(7));
  std::vector<std::string> order;
  for (const auto& [uuid, reply] : delivered.replies) order.push_back(uuid);
  EXPECT_EQ(order, (std::vector<std::string>{"running", "single", "b0", "b1", "b2", "b3", "b4"}));
  EXPECT_EQ(delivered.threadNames[1], "InferenceIsolate");
}

// The shipped models: a helper's twins answer exactly as InferenceIsolate's
// models do on each vector path, and the paths agree with each other.
TEST(ShippedWorker, EveryThreadAndVectorPathGivesTheSameAnswers) {
  setDiagnosticOutput(nullptr);
  const std::filesystem::path root = penwick::testing::sourcePath();
  const ModelAddresses models = loadModels(root);
  const VocabDicts vocabs = loadVocabDicts(root);
  std::string long_;
  // Twelve words repeated 40 times make 480, more than the 255 that one sentiment window holds, so
  // this text also covers results combined from several windows.
  for (int i = 0; i < 40; ++i) long_ += "we argued again about the money and I left the house shaking, ";
  const std::vector<std::string> texts = {
      "The viva is over. They called me doctor and we went out for dinner.",
      "my dog died this morning and the flat is so quiet",
      "Got the test results back. Waiting for the call from the clinic tomorrow, can't sleep.",
      long_,
  };
  auto requestFor = [&](const std::string& t) {
    return IsolateData{t, "n", models[0].second, models[1].second, vocabs[0].second, vocabs[1].second, {}};
  };
  std::vector<std::vector<Dict>> byPath;
  penwick::testing::onEachPath([&](kernels::VectorPath) {
    std::vector<Dict> here, there;
    for (const std::string& t : texts) here.push_back(predict(requestFor(t)));
    // The helper makes its twins from the same addresses on its own thread and uses them only
    // there, while the main thread's results come from the form of predict that takes no models.
    std::thread helper([&] {
      std::unique_ptr<TfliteModel> emotion = TfliteModel::fromAddress(models[0].second).twin();
      std::unique_ptr<TfliteModel> sentiment = TfliteModel::fromAddress(models[1].second).twin();
      for (const std::string& t : texts) there.push_back(predict(requestFor(t), *emotion, *sentiment));
    });
    // The join has to come before the comparison, as the helper writes to there until it ends.
    helper.join();
    EXPECT_EQ(here, there);
    byPath.push_back(here);
  });
  // Path 0 is the reference, so with a single path there is nothing to compare. Labels must match
  // exactly, but scores only to 1e-5, because vector widths add numbers in different orders and
  // round differently. Within one path the check above demands exact equality.
  for (std::size_t p = 1; p < byPath.size(); ++p) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE("text " + std::to_string(i) + ", path " + std::to_string(p));
      for (const char* label : {"emotionLabel", "sentimentLabel", "emotionRunnerUp"})
        EXPECT_EQ(text(byPath[p][i], label), text(byPath[0][i], label)) << label;
      for (const char* score : {"emotionScore", "sentimentScore", "emotionRunnerUpScore"})
        EXPECT_NEAR(std::get<double>(*find(byPath[p][i], score)), std::get<double>(*find(byPath[0][i], score)), 1e-5)
            << score;
    }
  }
}

TEST(InferenceThreads, EveryCoreUnlessCappedByAWholeNumber) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // Counts the processors this process may run on, not those of the machine: a process pinned to
  // two cores of eight should get 2.
  const int cores = CPU_COUNT(&set);
  // Puts the variable back when the test's scope ends, and tells a variable that was unset from
  // one that was empty.
  struct Restore {
    std::optional<std::string> was;
    ~Restore() {
      if (was)
        setenv("PENWICK_INFERENCE_THREADS", was->c_str(), 1);
      else
        unsetenv("PENWICK_INFERENCE_THREADS");
    }
  } restore;
  if (const char* v = std::getenv("PENWICK_INFERENCE_THREADS")) restore.was = v;
  struct Case {
    const char* value;  // null: unset
    int threads;
  };
  // The setting can lower the count but not raise it: 100000 still gives the number of cores, and
  // 2 gives 1 on a single core. Zero, negative numbers and text with anything after the digits are
  // ignored, so \"2x\" is not read as 2.
  for (const Case& c : std::vector<Case>{{nullptr, cores},
                                         {"", cores},
                                         {"1", 1},
                                         {"2", std::min(2, cores)},
                                         {"100000", cores},
                                         {"0", cores},
                                         {"-3", cores},
                                         {"2x", cores},
                                         {"many", cores}}) {
    if (c.value)
      setenv("PENWICK_INFERENCE_THREADS", c.value, 1);
    else
      unsetenv("PENWICK_INFERENCE_THREADS");
    EXPECT_EQ(inferenceThreadCount(), c.threads) << (c.value ? c.value : "(unset)");
  }
}
