// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window remembers between runs: its size and place, the sidebar's
// state and the page shown. Kept in the user's configuration folder
// ($XDG_CONFIG_HOME/penwick/penwick.ini); a damaged file is ignored.
#include <QString>

namespace penwick {

class Penwick;

QString windowSettingsPath();
// The window's size and place, and the pages' state when the pages show.
void restoreWindowSettings(Penwick& root);
// The sidebar and the page, once the pages show (after the lock page).
void restorePageSettings(Penwick& root);
void saveWindowSettings(const Penwick& root);

// Minutes without input before a journal with a passphrase locks itself; 0 never.
int savedAutoLockMinutes();
void saveAutoLockMinutes(int minutes);

// Whether notes are classified a few seconds after each save; off unless chosen.
bool savedClassifyAsIWrite();
void saveClassifyAsIWrite(bool on);

}  // namespace penwick
