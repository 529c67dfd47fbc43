#pragma once
// The inference worker: one thread, "InferenceIsolate", that runs both
// classifiers for one request at a time, in the order sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "models/note.h"
#include "models/value.h"
#include "utils/helpers.h"

namespace penwick {

// The worker's answer to one request: the prediction result (keys noteId,
// emotionLabel, emotionScore, sentimentLabel, sentimentScore, in that order), or
// the reason the request failed.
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

class IsolateUtils;  // defined by the worker module

}  // namespace penwick
