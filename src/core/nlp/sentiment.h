// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sentiment classifier: 256 word ids, one model run over the whole text.
#include <string>
#include <string_view>
#include <vector>

#include "models/value.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

namespace penwick::sentiment {

// kSentimentLabels of nlp/labels.h as strings.
const std::vector<std::string>& labels();

// The 256 values the model receives: "<START>" (when the vocabulary has it), then
// one id per space-separated word (lower-cased, stripped to [A-Za-z0-9'],
// "<UNKNOWN>" when not in the vocabulary), the rest "<PAD>". Ids are reals.
// Throws when "<PAD>" is missing, or "<UNKNOWN>" is needed and missing.
std::vector<float> tokenizeInputText(std::string_view text, const Vocab& vocab);

// The texts the model reads for `text`: its lines joined by spaces when that
// holds at most 255 words (pieces as the tokenizer cuts them); otherwise
// consecutive windows of at most 255 words, cut at line ends where a line fits,
// windows of nothing but separators left out.
std::vector<std::string> windows(std::string_view text);

// {"label", "score"}: NEGATIVE only when the first output is greater; the score is
// the model's output at that position, unchanged.
Dict classifyNoSplit(TfliteModel& model, std::string_view text, const Vocab& vocab);
// Over windows(text): one run for one window; for several, the mean of the
// windows' probabilities decides as above and is the score.
Dict classify(TfliteModel& model, std::string_view text, const Vocab& vocab);

}  // namespace penwick::sentiment
