// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window remembers between runs: its size and place, the sidebar's
// state and the page shown. Kept in the user's configuration folder
// ($XDG_CONFIG_HOME/penwick/penwick.ini); a damaged file is ignored.
#include <QString>

namespace penwick {

class Penwick;

QString windowSettingsPath();
void restoreWindowSettings(Penwick& root);
void saveWindowSettings(const Penwick& root);

}  // namespace penwick
