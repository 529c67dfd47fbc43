// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's files live: the shipped assets and the user's data.
#include <filesystem>

namespace penwick {

// The folder that holds the shipped "assets/": beside the program in a build
// tree, or <prefix>/share/penwick when installed.
std::filesystem::path assetRoot();
// Fonts shipped beside the assets (fa-solid-900.ttf).
std::filesystem::path fontDir();

// $XDG_DATA_HOME (or ~/.local/share) / penwick / Penwick.dev; not created.
std::filesystem::path dataDir();
// dataDir(), created with missing parents, mode 0700. Throws on failure.
std::filesystem::path getAppSupportDir();

}  // namespace penwick
