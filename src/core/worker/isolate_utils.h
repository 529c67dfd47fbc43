// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inference worker: one thread, "InferenceIsolate", that runs both
// classifiers for one request at a time, in the order sent. Classify all's
// requests go in a lane of their own, which InferenceIsolate serves only when no
// single request waits, and which helper threads ("InferenceHelper", each with
// interpreters of its own) serve beside it, up to one thread per core.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "models/note.h"
#include "models/value.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

namespace penwick {

// The worker's answer to one request: the prediction result (keys noteId,
// emotionLabel, emotionScore, sentimentLabel, sentimentScore, then
// emotionRunnerUp and emotionRunnerUpScore, in that order), or the reason the
// request failed.
struct PredictionReply {
  std::optional<Dict> result;
  std::string error;
};

struct IsolateData {
  std::string noteText;
  std::string noteUuid;
  std::int64_t emotionAddress = 0;
  std::int64_t sentimentAddress = 0;
  VocabPtr emotionDict;
  VocabPtr sentimentDict;
  // Called exactly once on the worker thread with this request's reply.
  std::function<void(PredictionReply)> responsePort;
};

// Single requests (a note the user classifies) go before Classify all's.
enum class Lane { Single, Batch };

// The worker's request channel: a thread-safe FIFO per lane.
class RequestChannel {
 public:
  void push(IsolateData request, Lane lane = Lane::Single);
  // Blocks for the next request, a single one before any of the batch lane;
  // nullopt once the channel is closed.
  std::optional<IsolateData> pop();
  // Blocks for the next request of the batch lane; nullopt once the channel is
  // closed, or when none came for `idle`.
  std::optional<IsolateData> popBatch(std::chrono::milliseconds idle);
  // Wakes every thread; requests still waiting are dropped.
  void close();

 private:
  std::mutex _mutex;
  std::condition_variable _anyReady;    // InferenceIsolate waits here
  std::condition_variable _batchReady;  // the helpers wait here
  std::deque<IsolateData> _single, _batch;
  bool _closed = false;
};

// How many threads may run Classify all at once: the cores this process may run
// on, capped by PENWICK_INFERENCE_THREADS when that is a whole number from 1.
int inferenceThreadCount();

// Handle on the inference worker. Made and started once at start-up; lives until
// the process ends (destroying it stops the worker after its current request).
class IsolateUtils {
 public:
  IsolateUtils() = default;
  ~IsolateUtils();
  IsolateUtils(const IsolateUtils&) = delete;
  IsolateUtils& operator=(const IsolateUtils&) = delete;

  // Spawns the "InferenceIsolate" thread and waits until it has handed back its
  // request channel. `threads` (inferenceThreadCount() when 0) bounds the
  // threads that serve the batch lane, InferenceIsolate included. Throws if
  // already started or the thread cannot be made.
  void start(int threads = 0);
  bool started() const { return _sendPort != nullptr; }
  // Queues a single request for InferenceIsolate; its responsePort is called
  // once, on that thread. Throws std::logic_error before start().
  void send(IsolateData request);
  // Queues a request of the batch lane: answered by whichever inference thread
  // is free, after every single request sent before it has started. Helpers
  // are made as batch requests come and end after a few idle seconds, freeing
  // their interpreters. Throws std::logic_error before start().
  void sendBatch(IsolateData request);
  // The threads that may serve the batch lane at once (at least 1).
  int threadCount() const { return _threads; }

  // A helper with nothing to do for this long ends.
  static constexpr std::chrono::milliseconds kHelperIdle{5000};

 private:
  struct Helper {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void addHelpers();

  std::shared_ptr<RequestChannel> _sendPort;
  std::thread _thread;
  int _threads = 1;
  std::mutex _helpersMutex;
  std::vector<Helper> _helpers;
};

// The worker's main routine: hands its request channel to `startPort`, then
// serves one request at a time in arrival order until the channel closes. A
// failing request is answered with PredictionReply::error; the loop goes on.
void entryPoint(std::promise<std::shared_ptr<RequestChannel>> startPort);

// Runs both classifiers for one request (emotion, then sentiment) and builds the
// prediction result, on the models at the request's addresses or on the given
// ones (a helper's twins of them). Throws on any failure.
Dict predict(const IsolateData& request);
Dict predict(const IsolateData& request, TfliteModel& emotionModel, TfliteModel& sentimentModel);

// The line printed for a prediction: "{noteId: …, emotionLabel: …, emotionScore:
// …, sentimentLabel: …, sentimentScore: …}", those five keys only, whatever else
// the result carries (scripts read this line).
std::string predictionLine(const Dict& result);

// The thread's full name as the program set it ("InferenceIsolate" on the
// worker); Linux itself keeps only the first 15 bytes.
std::string currentThreadName();

// Sends `request` to the worker, in `lane`, with a fresh reply slot; `done` runs
// on the Qt main thread (the QCoreApplication's) with the reply.
void inference(IsolateUtils& worker, IsolateData request, std::function<void(PredictionReply)> done,
               Lane lane = Lane::Single);

// The notes page's classify action. Text that is empty or only white space: does
// nothing. Throws before
// sending when a model address or vocabulary is missing. On the reply, prints
// predictionLine(result) to stdout and calls
// onPredictionResult(note, result) on the main thread; a failed request prints
// one line to stderr with the note id and the reason and then calls
// onPredictionError(note, reason) when given; nothing else happens. Classify
// all sends in the batch lane.
void makePrediction(const Note& note, const ModelAddresses& modelAddresses, const VocabDicts& vocabDicts,
                    IsolateUtils& worker, std::function<void(const Note&, const Dict&)> onPredictionResult,
                    std::function<void(const Note&, const std::string&)> onPredictionError = {},
                    Lane lane = Lane::Single);

}  // namespace penwick
