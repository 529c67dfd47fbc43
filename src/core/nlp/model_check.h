// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks that each vocabulary belongs to its model before anything is
// classified: an id past the model's embedding table would make the runtime read
// outside it, and a missing special token or a swapped file would only show at
// the first note.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

namespace penwick {

// Rows of the smallest table that a GATHER operator of the model reads from a
// stored 2-D tensor (the embedding tables); nullopt when there is none. Reads the
// TensorFlow Lite flatbuffer directly; throws std::runtime_error when it is
// malformed.
std::optional<std::int64_t> embeddingRows(std::string_view modelBytes);

// Checks one model ("emotion" or "sentiment") with its vocabulary: the special
// tokens the tokenizer needs, every id inside the embedding table, the input type
// and the output shape, and one run over a fixed text whose outputs must be
// finite. Throws std::runtime_error with one line that names the file at
// fault as <folder>/<file>.
void checkModel(const std::string& key, TfliteModel& model, const Vocab& vocab,
                const std::filesystem::path& folder = kModelFolder);

// checkModel for every model, in the given order.
void checkModels(const ModelAddresses& models, const VocabDicts& vocabs,
                 const std::filesystem::path& folder = kModelFolder);

}  // namespace penwick
