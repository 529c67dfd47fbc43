// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text_fingerprint.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace penwick {

// Hashes the bytes through a non-owning view and keeps 8 of the digest's 32 bytes, two hex digits
// each.
std::string textFingerprint(std::string_view text) {
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256);
  return digest.left(8).toHex().toStdString();
}

}  // namespace penwick
