#pragma once
// Sentiment classifier: 256 word ids, one model run over the whole text.
#include <string>
#include <string_view>
#include <vector>

#include "models/value.h"
#include "nlp/tflite_model.h"
#include "utils/helpers.h"

namespace penwick::sentiment {

// kSentimentLabels of nlp/labels.h as strings.
const std::vector<std::string>& labels();

// The 256 values the model receives: "<START>" (when the vocabulary has it), then
// one id per space-separated word (lower-cased, stripped to [A-Za-z0-9'],
// "<UNKNOWN>" when not in the vocabulary), the rest "<PAD>". Ids are reals.
// Throws when "<PAD>" is missing, or "<UNKNOWN>" is needed and missing.
std::vector<float> tokenizeInputText(std::string_view text, const Vocab& vocab);

// {"label", "score"}: NEGATIVE only when the first output is greater; the score is
// the model's output at that position, unchanged.
Dict classifyNoSplit(TfliteModel& model, std::string_view text, const Vocab& vocab);
Dict classify(TfliteModel& model, std::string_view text, const Vocab& vocab);

}  // namespace penwick::sentiment
