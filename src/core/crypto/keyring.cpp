// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/keyring.h"

#include <map>
#include <mutex>

namespace penwick::crypto {

namespace {
std::mutex mutex;
// Keys are taken by connections on any thread (the checkpointer, the loader).
std::map<Id, KeyPtr>& keys() {
  static auto* k = new std::map<Id, KeyPtr>;  // outlives every connection
  return *k;
}
}  // namespace

void rememberKey(const Id& keyId, SecretBytes key) {
  auto shared = std::make_shared<const SecretBytes>(std::move(key));
  std::lock_guard lock(mutex);
  keys()[keyId] = std::move(shared);
}

KeyPtr findKey(const Id& keyId) {
  std::lock_guard lock(mutex);
  auto it = keys().find(keyId);
  return it == keys().end() ? nullptr : it->second;
}

void forgetKeys() {
  std::map<Id, KeyPtr> gone;
  {
    std::lock_guard lock(mutex);
    gone.swap(keys());
  }
  // The keys are wiped here, as the last owners let go.
}

}  // namespace penwick::crypto
