// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Encryption below SQLite: a thin layer over the default unix VFS that makes
// itself SQLite's default, so every connection in the process goes through it.
//
// A locked journal is an envelope (journal_envelope.h) followed by SQLite's
// pages. Each page is sealed with XChaCha20-Poly1305 under the data key; its
// nonce and tag fill the last kPageReserve bytes of the page, which SQLite
// leaves alone (the reserved bytes of its file format). The file's id, the
// file kind, the page number and (in the log) the frame number are bound into
// every page, so a page changed, moved or taken from another file fails to
// open. The write-ahead log's frames are sealed the same way; its headers hold
// no text and stay as SQLite writes them. A page that fails is reported as
// SQLITE_IOERR_DATA ("damaged"), never handed to SQLite.
//
// A plain journal goes straight to the unix VFS. Temporary files (sorts,
// temporary tables, statement journals) are encrypted with a key of their own
// that lives only as long as the file. Rollback journals are refused for a
// locked file: its connections use the log, or keep their journal in memory.
namespace penwick::crypto {

// Registers the layer as SQLite's default VFS; once per process, before the
// first connection. Throws when SQLite or libsodium refuses.
void installVfs();

}  // namespace penwick::crypto
