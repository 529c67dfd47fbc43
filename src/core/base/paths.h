// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's files live: the shipped assets and the user's data.
#include <filesystem>
#include <optional>

namespace penwick {

// The folder that holds the shipped "assets/": beside the program in a build
// tree, or <prefix>/share/penwick when installed.
std::filesystem::path assetRoot();
// Fonts shipped beside the assets (fa-solid-900.ttf).
std::filesystem::path fontDir();

// An XDG base directory variable's value when it names an absolute path; a
// relative or empty value is ignored, as the XDG rules ask.
std::optional<std::filesystem::path> xdgBaseDir(const char* variable);
// Removes relative XDG base directory variables from the environment, so every
// library the program uses (Qt, Enchant) falls back as the program does. Call
// first thing in main, before any thread starts.
void dropRelativeXdgDirs();

// $XDG_DATA_HOME (or ~/.local/share) / penwick / Penwick.dev; not created.
std::filesystem::path dataDir();
// dataDir(), created with missing parents, mode 0700. Throws on failure.
std::filesystem::path getAppSupportDir();
// $XDG_CONFIG_HOME (or ~/.config); throws when neither it nor HOME is set.
std::filesystem::path configHome();
// $XDG_RUNTIME_DIR when it is a folder that only this user can reach (owned by
// them, no access for group or others), else nothing.
std::optional<std::filesystem::path> privateRuntimeDir();

}  // namespace penwick
