// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The release number and the application id, set by the build.
namespace penwick {

#ifndef PENWICK_VERSION
#define PENWICK_VERSION "0.0.0"
#endif
inline constexpr const char* kVersion = PENWICK_VERSION;
// The reverse-DNS id of the desktop entry, the AppStream component and the icons.
inline constexpr const char* kAppId = PENWICK_APP_ID;

}  // namespace penwick
