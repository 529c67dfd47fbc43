// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker/isolate_utils.h"

#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

#include "base/diagnostics.h"
#include "nlp/emotion.h"
#include "nlp/mood_reading.h"
#include "nlp/sentiment.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"

namespace penwick {

namespace {

thread_local std::string threadName;

void setCurrentThreadName(const std::string& name) {
  // Kept whole here because the kernel's copy is cut: "InferenceIsolate" has 16 letters and loses
  // its last one there.
  threadName = name;
  // Linux thread names hold 15 bytes plus the terminator.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Keeps an error message with line breaks on a single line of the log.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// Runs `request` and hands its reply on: exactly one reply, an error included.
template <typename Predict>
void serve(IsolateData request, Predict&& run) {
  PredictionReply reply;
  try {
    reply.result = run(request);
  } catch (const std::exception& e) {
    reply.error = e.what();
  } catch (...) {
    reply.error = "unknown error";
  }
  if (!request.responsePort) return;
  // An exception leaving the thread's function would end the program, so a failed delivery is
  // logged and the loop goes on to the next request.
  try {
    request.responsePort(std::move(reply));
  } catch (const std::exception& e) {
    writeLine(stderr, "inference worker: cannot deliver the reply for note " + request.noteUuid + ": " + e.what());
  }
}

// A helper's own interpreters, one per model it was asked to run, made on first use.
class Twins {
 public:
  TfliteModel& of(std::int64_t address) {
    std::unique_ptr<TfliteModel>& twin = _twins[address];
    // InferenceIsolate runs the loaded models themselves, so a helper needs twins to work at the
    // same time. If making one throws, the entry stays null and the next request tries again.
    if (!twin) twin = TfliteModel::fromAddress(address).twin();
    return *twin;
  }

 private:
  std::map<std::int64_t, std::unique_ptr<TfliteModel>> _twins;
};

// Ends when no batch request has come for kHelperIdle or the channel is closed; the twins are
// freed with it. addHelpers starts a new helper when batch work returns.
void helperLoop(const std::shared_ptr<RequestChannel>& channel) {
  Twins twins;
  while (std::optional<IsolateData> request = channel->popBatch(IsolateUtils::kHelperIdle)) {
    serve(std::move(*request), [&twins](const IsolateData& r) {
      return predict(r, twins.of(r.emotionAddress), twins.of(r.sentimentAddress));
    });
  }
}

int processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the processors this process may use: restricted to 2 of 8, it gives
  // 2. The fallback may report 0, hence the lower bound of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::int64_t addressOf(const ModelAddresses& addresses, const char* key) {
  for (const auto& [k, v] : addresses)
    if (k == key) return v;
  throw std::runtime_error(std::string("no model address for \"") + key + "\"");
}

VocabPtr vocabOf(const VocabDicts& dicts, const char* key) {
  for (const auto& [k, v] : dicts)
    if (k == key) {
      // A null entry is refused here, on the caller's thread, before a request is sent.
      if (!v) throw std::runtime_error(std::string("the \"") + key + "\" entry is not a vocabulary");
      return v;
    }
  throw std::runtime_error(std::string("no vocabulary for \"") + key + "\"");
}

}  // namespace

void RequestChannel::push(IsolateData request, Lane lane) {
  {
    std::lock_guard lock(_mutex);
    (lane == Lane::Single ? _single : _batch).push_back(std::move(request));
  }
  // InferenceIsolate takes either lane; a helper only the batch lane.
  _anyReady.notify_one();
  // A batch request signals both conditions. Whichever thread takes the lock first gets it; the
  // other finds its lane empty and waits on.
  if (lane == Lane::Batch) _batchReady.notify_one();
}

std::optional<IsolateData> RequestChannel::pop() {
  std::unique_lock lock(_mutex);
  _anyReady.wait(lock, [this] { return _closed || !_single.empty() || !_batch.empty(); });
  // Closing wins over waiting requests: those still queued are not served, so shutting down does
  // not wait for the backlog.
  if (_closed) return std::nullopt;
  // The single lane goes first whenever it holds something, which lets a lone request pass a long
  // batch. If it is empty, the wait condition guarantees that the batch lane is not.
  std::deque<IsolateData>& lane = _single.empty() ? _batch : _single;
  IsolateData request = std::move(lane.front());
  lane.pop_front();
  return request;
}

std::optional<IsolateData> RequestChannel::popBatch(std::chrono::milliseconds idle) {
  std::unique_lock lock(_mutex);
  // wait_for returns false when the idle time passes with the lane still empty. That and a closed
  // channel look the same to the helper: it ends.
  if (!_batchReady.wait_for(lock, idle, [this] { return _closed || !_batch.empty(); }) || _closed)
    return std::nullopt;
  IsolateData request = std::move(_batch.front());
  _batch.pop_front();
  return request;
}

void RequestChannel::close() {
  {
    // Set under the lock, so a thread that has just checked the condition but is not yet asleep
    // cannot miss the wake-up.
    std::lock_guard lock(_mutex);
    _closed = true;
  }
  _anyReady.notify_all();
  _batchReady.notify_all();
}

int inferenceThreadCount() {
  const int cores = processorsAvailable();
  const char* cap = std::getenv("PENWICK_INFERENCE_THREADS");
  if (!cap || !*cap) return cores;
  const std::string_view text(cap);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "4x" stops before the end and is refused, as are "0" and
  // values too large for an int.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    writeLine(stderr, "PENWICK_INFERENCE_THREADS=" + std::string(text) +
                          " is not a whole number from 1; using every core (" + std::to_string(cores) + ")");
    return cores;
  }
  // The variable can lower the count but not raise it: 16 on 8 cores gives 8.
  return std::min(cores, value);
}

// The channel must be closed before the joins, or the threads would go on waiting for requests.
// Each one finishes the request it is working on first, so this can block for as long as that
// takes.
IsolateUtils::~IsolateUtils() {
  if (_sendPort) _sendPort->close();
  if (_thread.joinable()) _thread.join();
  std::lock_guard lock(_helpersMutex);
  for (Helper& helper : _helpers) helper.thread.join();
}

void IsolateUtils::start(int threads) {
  if (_sendPort) throw std::logic_error("the inference worker is already running");
  // Zero or a negative number asks for the default count. The total includes InferenceIsolate
  // itself.
  _threads = std::max(1, threads > 0 ? threads : inferenceThreadCount());
  std::promise<std::shared_ptr<RequestChannel>> startPort;
  auto requestChannel = startPort.get_future();
  _thread = std::thread([port = std::move(startPort)]() mutable {
    setCurrentThreadName("InferenceIsolate");
    entryPoint(std::move(port));
  });
  // Blocks until the new thread has made the channel and passed it back, so requests can be sent
  // as soon as start returns.
  _sendPort = requestChannel.get();
}

void IsolateUtils::send(IsolateData request) {
  if (!_sendPort) throw std::logic_error("the inference worker has not been started");
  _sendPort->push(std::move(request));
}

void IsolateUtils::sendBatch(IsolateData request) {
  if (!_sendPort) throw std::logic_error("the inference worker has not been started");
  _sendPort->push(std::move(request), Lane::Batch);
  // The request is queued first, so a new helper finds work at once. InferenceIsolate takes batch
  // requests too, so they are served even with one thread and no helpers.
  addHelpers();
}

void IsolateUtils::addHelpers() {
  std::lock_guard lock(_helpersMutex);
  // Helpers that ended for want of work are joined, then the count made up again.
  std::erase_if(_helpers, [](Helper& helper) {
    // The flag is set after the helper's loop has ended, so this join hardly waits. Joining a
    // helper still at work would hold up the caller.
    if (!helper.ended->load()) return false;
    helper.thread.join();
    return true;
  });
  while (static_cast<int>(_helpers.size()) < _threads - 1) {
    // The thread and its list entry share the flag, which stays valid when the vector moves its
    // entries.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    _helpers.push_back({std::thread([channel = _sendPort, ended] {
                          setCurrentThreadName("InferenceHelper");
                          helperLoop(channel);
                          ended->store(true);
                        }),
                        ended});
  }
}

void entryPoint(std::promise<std::shared_ptr<RequestChannel>> startPort) {
  auto channel = std::make_shared<RequestChannel>();
  startPort.set_value(channel);
  while (std::optional<IsolateData> request = channel->pop())
    serve(std::move(*request), [](const IsolateData& r) { return predict(r); });
}

// Runs on the loaded models themselves, not on twins. InferenceIsolate is the thread that comes
// this way; helpers pass their own twins to the overload below.
Dict predict(const IsolateData& request) {
  return predict(request, TfliteModel::fromAddress(request.emotionAddress),
                 TfliteModel::fromAddress(request.sentimentAddress));
}

Dict predict(const IsolateData& request, TfliteModel& emotionModel, TfliteModel& sentimentModel) {
  if (!request.emotionDict || !request.sentimentDict) throw std::runtime_error("the request lacks a vocabulary");
  // Both models are attached (tensors allocated) before either runs.
  emotionModel.allocate();
  sentimentModel.allocate();
  const emotion::Reading emotionReading = emotion::read(emotionModel, request.noteText, *request.emotionDict);
  Dict sentimentResult = sentiment::classify(sentimentModel, request.noteText, *request.sentimentDict);
  // The runner-up is derived from the probabilities of the emotion reading, so the models do not
  // run again for it.
  const MoodReading mood = readMood(emotionReading.probabilities, emotionReading.label);
  const std::vector<std::string>& labels = emotion::labels();
  return Dict{{"noteId", request.noteUuid},
              {"emotionLabel", labels[emotionReading.label]},
              {"emotionScore", emotionReading.score},
              {"sentimentLabel", *find(sentimentResult, "label")},
              {"sentimentScore", *find(sentimentResult, "score")},
              {"emotionRunnerUp", labels[mood.runnerUp]},
              {"emotionRunnerUpScore", emotionReading.probabilities[mood.runnerUp]}};
}

std::string predictionLine(const Dict& result) {
  Dict shown;
  // Picks five keys in a fixed order, so the runner-up fields stay out of the printed line.
  for (const char* key : {"noteId", "emotionLabel", "emotionScore", "sentimentLabel", "sentimentScore"})
    if (const Value* value = find(result, key)) shown.emplace_back(key, *value);
  return toText(shown);
}

std::string currentThreadName() {
  if (!threadName.empty()) return threadName;
  // For threads not named through setCurrentThreadName; 16 bytes hold the longest kernel name and
  // its terminator.
  char buf[16] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

// The reply arrives on a worker thread. It is posted to the application object's event loop, so
// `done` runs on that object's thread and not inside this call.
void inference(IsolateUtils& worker, IsolateData request, std::function<void(PredictionReply)> done, Lane lane) {
  request.responsePort = [done = std::move(done)](PredictionReply reply) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the reply is logged and dropped, and `done` is not called.
    if (!app) {
      writeLine(stderr, "inference worker: no event loop to deliver a reply to");
      return;
    }
    QMetaObject::invokeMethod(
        app, [done, reply = std::move(reply)]() { done(reply); }, Qt::QueuedConnection);
  };
  if (lane == Lane::Batch)
    worker.sendBatch(std::move(request));
  else
    worker.send(std::move(request));
}

void makePrediction(const Note& note, const ModelAddresses& modelAddresses, const VocabDicts& vocabDicts,
                    IsolateUtils& worker, std::function<void(const Note&, const Dict&)> onPredictionResult,
                    std::function<void(const Note&, const std::string&)> onPredictionError, Lane lane) {
  // Neither callback is called for such a note, so a caller that counts answers must test hasWords
  // first, as BatchClassifier does.
  if (!hasWords(note.text)) return;
  IsolateData request;
  request.noteText = note.text;
  request.noteUuid = note.uuid;
  // These four lookups throw to the caller when an entry is missing; nothing has been sent by then
  // and no callback will follow.
  request.emotionAddress = addressOf(modelAddresses, "emotion");
  request.sentimentAddress = addressOf(modelAddresses, "sentiment");
  request.emotionDict = vocabOf(vocabDicts, "emotion");
  request.sentimentDict = vocabOf(vocabDicts, "sentiment");
  inference(worker, std::move(request),
            [note, onPredictionResult = std::move(onPredictionResult),
             onPredictionError = std::move(onPredictionError)](PredictionReply reply) {
    // An exception must not escape into Qt's event loop, which would end the program.
    try {
      if (!reply.result) {
        writeLine(stderr, "cannot classify note " + note.uuid + ": " + oneLine(reply.error));
        // The callback gets the error as it came; only the logged copy is flattened to one line.
        if (onPredictionError) onPredictionError(note, reply.error);
        return;
      }
      writeLine(stdout, predictionLine(*reply.result));
      if (onPredictionResult) onPredictionResult(note, *reply.result);
    } catch (const std::exception& e) {
      writeLine(stderr, "cannot handle the prediction for note " + note.uuid + ": " + oneLine(e.what()));
    }
  }, lane);
}

}  // namespace penwick
