#pragma once
// The release number, set by the build from the project's version.
namespace penwick {

#ifndef PENWICK_VERSION
#define PENWICK_VERSION "0.0.0"
#endif
inline constexpr const char* kVersion = PENWICK_VERSION;

}  // namespace penwick
