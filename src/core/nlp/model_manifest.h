// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shipped model files are checked against a manifest of their SHA-256
// before anything loads them: a truncated vocabulary or a damaged model loads
// without complaint and gives wrong labels. scripts/model-manifest writes it.
#include <filesystem>
#include <string>
#include <string_view>

#include "nlp/tflite_model.h"

namespace penwick {

// The manifest's file name in the model folder; lines as sha256sum writes them.
inline constexpr const char* kModelManifest = "MANIFEST.sha256";

// The four files the manifest must name: each model and its vocabulary.
const std::vector<std::string>& manifestFiles();

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256Hex(std::string_view bytes);

// Checks every file the manifest in <root>/<folder> names against its hash;
// the manifest must name the four files (a file it names that is missing is
// left for its loader to report). Without a manifest, fails when
// `required`, else checks nothing (a candidate set being measured). Throws
// std::runtime_error "model check failed for <folder>/<file>: <reason>".
void checkManifest(const std::filesystem::path& root, const std::filesystem::path& folder = kModelFolder,
                   bool required = true);

}  // namespace penwick
