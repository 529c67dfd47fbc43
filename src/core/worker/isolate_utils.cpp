// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker/isolate_utils.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <stdexcept>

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
  threadName = name;
  // Linux thread names hold 15 bytes plus the terminator.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

void serve(IsolateData request) {
  PredictionReply reply;
  try {
    reply.result = predict(request);
  } catch (const std::exception& e) {
    reply.error = e.what();
  } catch (...) {
    reply.error = "unknown error";
  }
  if (!request.responsePort) return;
  try {
    request.responsePort(std::move(reply));
  } catch (const std::exception& e) {
    writeLine(stderr, "inference worker: cannot deliver the reply for note " + request.noteUuid + ": " + e.what());
  }
}

std::int64_t addressOf(const ModelAddresses& addresses, const char* key) {
  for (const auto& [k, v] : addresses)
    if (k == key) return v;
  throw std::runtime_error(std::string("no model address for \"") + key + "\"");
}

VocabPtr vocabOf(const VocabDicts& dicts, const char* key) {
  for (const auto& [k, v] : dicts)
    if (k == key) {
      if (!v) throw std::runtime_error(std::string("the \"") + key + "\" entry is not a vocabulary");
      return v;
    }
  throw std::runtime_error(std::string("no vocabulary for \"") + key + "\"");
}

}  // namespace

void RequestChannel::push(IsolateData request) {
  {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(request));
  }
  _ready.notify_one();
}

std::optional<IsolateData> RequestChannel::pop() {
  std::unique_lock lock(_mutex);
  _ready.wait(lock, [this] { return _closed || !_queue.empty(); });
  if (_closed) return std::nullopt;
  IsolateData request = std::move(_queue.front());
  _queue.pop_front();
  return request;
}

void RequestChannel::close() {
  {
    std::lock_guard lock(_mutex);
    _closed = true;
  }
  _ready.notify_all();
}

IsolateUtils::~IsolateUtils() {
  if (_sendPort) _sendPort->close();
  if (_thread.joinable()) _thread.join();
}

void IsolateUtils::start() {
  if (_sendPort) throw std::logic_error("the inference worker is already running");
  std::promise<std::shared_ptr<RequestChannel>> startPort;
  auto requestChannel = startPort.get_future();
  _thread = std::thread([port = std::move(startPort)]() mutable {
    setCurrentThreadName("InferenceIsolate");
    entryPoint(std::move(port));
  });
  _sendPort = requestChannel.get();
}

void IsolateUtils::send(IsolateData request) {
  if (!_sendPort) throw std::logic_error("the inference worker has not been started");
  _sendPort->push(std::move(request));
}

void entryPoint(std::promise<std::shared_ptr<RequestChannel>> startPort) {
  auto channel = std::make_shared<RequestChannel>();
  startPort.set_value(channel);
  while (std::optional<IsolateData> request = channel->pop()) serve(std::move(*request));
}

Dict predict(const IsolateData& request) {
  if (!request.emotionDict || !request.sentimentDict) throw std::runtime_error("the request lacks a vocabulary");
  // Both models are attached (tensors allocated) before either runs.
  TfliteModel& emotionModel = TfliteModel::fromAddress(request.emotionAddress);
  emotionModel.allocate();
  TfliteModel& sentimentModel = TfliteModel::fromAddress(request.sentimentAddress);
  sentimentModel.allocate();
  const emotion::Reading emotionReading = emotion::read(emotionModel, request.noteText, *request.emotionDict);
  Dict sentimentResult = sentiment::classify(sentimentModel, request.noteText, *request.sentimentDict);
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
  for (const char* key : {"noteId", "emotionLabel", "emotionScore", "sentimentLabel", "sentimentScore"})
    if (const Value* value = find(result, key)) shown.emplace_back(key, *value);
  return toText(shown);
}

std::string currentThreadName() {
  if (!threadName.empty()) return threadName;
  char buf[16] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

void inference(IsolateUtils& worker, IsolateData request, std::function<void(PredictionReply)> done) {
  request.responsePort = [done = std::move(done)](PredictionReply reply) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      writeLine(stderr, "inference worker: no event loop to deliver a reply to");
      return;
    }
    QMetaObject::invokeMethod(
        app, [done, reply = std::move(reply)]() { done(reply); }, Qt::QueuedConnection);
  };
  worker.send(std::move(request));
}

void makePrediction(const Note& note, const ModelAddresses& modelAddresses, const VocabDicts& vocabDicts,
                    IsolateUtils& worker, std::function<void(const Note&, const Dict&)> onPredictionResult,
                    std::function<void(const Note&, const std::string&)> onPredictionError) {
  if (!hasWords(note.text)) return;
  IsolateData request;
  request.noteText = note.text;
  request.noteUuid = note.uuid;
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
        if (onPredictionError) onPredictionError(note, reply.error);
        return;
      }
      writeLine(stdout, predictionLine(*reply.result));
      if (onPredictionResult) onPredictionResult(note, *reply.result);
    } catch (const std::exception& e) {
      writeLine(stderr, "cannot handle the prediction for note " + note.uuid + ": " + oneLine(e.what()));
    }
  });
}

}  // namespace penwick
