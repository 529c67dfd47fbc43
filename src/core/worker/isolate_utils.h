// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inference worker: one thread, "InferenceIsolate", that runs both
// classifiers for one request at a time, in the order sent.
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

// The worker's request channel: a thread-safe FIFO.
class RequestChannel {
 public:
  void push(IsolateData request);
  // Blocks for the next request; nullopt once the channel is closed.
  std::optional<IsolateData> pop();
  // Wakes the worker; requests still waiting are dropped.
  void close();

 private:
  std::mutex _mutex;
  std::condition_variable _ready;
  std::deque<IsolateData> _queue;
  bool _closed = false;
};

// Handle on the inference worker. Made and started once at start-up; lives until
// the process ends (destroying it stops the worker after its current request).
class IsolateUtils {
 public:
  IsolateUtils() = default;
  ~IsolateUtils();
  IsolateUtils(const IsolateUtils&) = delete;
  IsolateUtils& operator=(const IsolateUtils&) = delete;

  // Spawns the "InferenceIsolate" thread and waits until it has handed back its
  // request channel. Throws if already started or the thread cannot be made.
  void start();
  bool started() const { return _sendPort != nullptr; }
  // Queues a request; its responsePort is called once, on the worker thread.
  // Throws std::logic_error before start().
  void send(IsolateData request);

 private:
  std::shared_ptr<RequestChannel> _sendPort;
  std::thread _thread;
};

// The worker's main routine: hands its request channel to `startPort`, then
// serves one request at a time in arrival order until the channel closes. A
// failing request is answered with PredictionReply::error; the loop goes on.
void entryPoint(std::promise<std::shared_ptr<RequestChannel>> startPort);

// Runs both classifiers for one request (emotion, then sentiment) and builds the
// prediction result. Throws on any failure.
Dict predict(const IsolateData& request);

// The line printed for a prediction: "{noteId: …, emotionLabel: …, emotionScore:
// …, sentimentLabel: …, sentimentScore: …}", those five keys only, whatever else
// the result carries (scripts read this line).
std::string predictionLine(const Dict& result);

// The thread's full name as the program set it ("InferenceIsolate" on the
// worker); Linux itself keeps only the first 15 bytes.
std::string currentThreadName();

// Sends `request` to the worker with a fresh reply slot; `done` runs on the Qt
// main thread (the QCoreApplication's) with the reply.
void inference(IsolateUtils& worker, IsolateData request, std::function<void(PredictionReply)> done);

// The notes page's classify action. Text that is empty or only white space: does
// nothing. Throws before
// sending when a model address or vocabulary is missing. On the reply, prints
// predictionLine(result) to stdout and calls
// onPredictionResult(note, result) on the main thread; a failed request prints
// one line to stderr with the note id and the reason and then calls
// onPredictionError(note, reason) when given; nothing else happens.
void makePrediction(const Note& note, const ModelAddresses& modelAddresses, const VocabDicts& vocabDicts,
                    IsolateUtils& worker, std::function<void(const Note&, const Dict&)> onPredictionResult,
                    std::function<void(const Note&, const std::string&)> onPredictionError = {});

}  // namespace penwick
