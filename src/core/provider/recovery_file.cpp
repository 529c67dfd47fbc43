// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/recovery_file.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <system_error>

#include "base/clock_and_ids.h"
#include "base/file_reading.h"
#include "base/iso_date.h"
#include "base/partial_file.h"
#include "provider/journal_passphrase.h"
#include "provider/notes_provider.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

// Keeps typed texts in a JSON file beside the journal and later moves them into the store. Adding
// texts and resealing both read the whole list, then write the whole list back, so one pair of
// reader and writer decides the format and the sealing. Putting back works from the front of the
// list and drops an entry only once the store has taken it. The file is therefore rewritten with
// the remainder on an error and removed at the end.
constexpr std::string_view kSuffix = "-recovery";

// The journal whose recovery file `file` is.
fs::path journalOf(const fs::path& file) {
  // "diary.db-recovery" gives "diary.db"; a name without the suffix gives an empty path.
  const std::string name = file.string();
  return name.ends_with(kSuffix) ? fs::path(name.substr(0, name.size() - kSuffix.size())) : fs::path();
}

QString text(const std::string& s) { return QString::fromStdString(s); }

[[noreturn]] void damaged(const fs::path& file, const std::string& why) {
  throw std::runtime_error("cannot read " + file.string() + ": " + why);
}

// An empty list means no file at all, so callers clear the file by writing nothing. A failed
// removal is not reported.
void writeAll(const fs::path& file, const std::vector<RecoveredText>& texts) {
  std::error_code ec;
  if (texts.empty()) {
    fs::remove(file, ec);
    return;
  }
  QJsonArray array;
  for (const RecoveredText& t : texts)
    array.append(QJsonObject{{"uuid", text(t.uuid)},
                             {"createdAt", text(formatDateTime(t.createdAt, true))},
                             {"text", text(t.text)},
                             {"keptAt", text(formatDateTime(t.keptAt, true))}});
  const QByteArray bytes = QJsonDocument(QJsonObject{{"recoveredTexts", array}}).toJson();
  // Beside a journal with a passphrase, sealed with its key like the journal itself.
  const std::string stored =
      sealBeside(journalOf(file), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // The bytes are complete and sealed before the output is opened, so an error in sealing leaves
  // the existing file untouched.
  PartialFile out(file);
  out.write(stored);
  out.commit();
}

}  // namespace

fs::path recoveryPathFor(const fs::path& journal) { return journal.string() + std::string(kSuffix); }

std::vector<RecoveredText> readRecoveredTexts(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  std::string bytes;
  try {
    bytes = openBeside(readFile(file));
  } catch (const FileReadError& e) {
    damaged(file, e.reason());
  } catch (const std::runtime_error& e) {
    damaged(file, e.what());  // sealed with a key not known here, or changed
  }
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
  // Bytes that do not parse give a null document, which is no object, so broken JSON ends here
  // too.
  if (!doc.isObject() || !doc.object().value("recoveredTexts").isArray()) damaged(file, "not a recovery file");
  std::vector<RecoveredText> texts;
  for (const QJsonValue& v : doc.object().value("recoveredTexts").toArray()) {
    const QJsonObject o = v.toObject();
    RecoveredText t;
    t.uuid = o.value("uuid").toString().toStdString();
    t.text = o.value("text").toString().toStdString();
    auto created = parseIsoDate(o.value("createdAt").toString().toStdString());
    auto kept = parseIsoDate(o.value("keptAt").toString().toStdString());
    // An empty text is a valid entry, but a missing one would also read as "", hence the type
    // check. One bad entry rejects the whole file, so a shortened list can never be written back
    // over it.
    if (t.uuid.empty() || !created || !kept || !o.value("text").isString()) damaged(file, "an entry is incomplete");
    t.createdAt = *created;
    t.keptAt = *kept;
    texts.push_back(std::move(t));
  }
  return texts;
}

void keepRecoveredTexts(const fs::path& file, const std::vector<RecoveredText>& texts) {
  std::vector<RecoveredText> all;
  try {
    all = readRecoveredTexts(file);
  } catch (const std::exception&) {
    // A damaged file is kept aside, never overwritten.
    std::error_code ec;
    // The read threw before assigning, so the list is still empty and the new texts start a fresh
    // file. The random part gives each damaged file a name of its own.
    fs::rename(file, file.string() + "-damaged-" + randomString().substr(0, 8), ec);
  }
  all.insert(all.end(), texts.begin(), texts.end());
  writeAll(file, all);
}

void resealRecoveredTexts(const fs::path& journal) {
  const fs::path file = recoveryPathFor(journal);
  std::error_code ec;
  // The read finishes before the writer starts; if the old key is unknown, the error leaves the
  // file as it was.
  if (fs::exists(file, ec)) writeAll(file, readRecoveredTexts(file));
}

PutBack putBackRecoveredTexts(NotesProvider& store) {
  const fs::path file = recoveryPathFor(store.databasePath());
  std::vector<RecoveredText> left = readRecoveredTexts(file);
  PutBack done;
  while (!left.empty()) {
    // Refers into the list itself, so it is valid only until the erase at the end of this round.
    const RecoveredText& t = left.front();
    try {
      std::optional<Note> note = store.find(t.uuid);
      // Comes before the time check: if an earlier run was killed after storing this text but
      // before rewriting the file, the entry is simply counted.
      if (note && note->text == t.text) {
        ++done.alreadyThere;
      } else if (note && note->updatedAt <= t.keptAt) {
        Note edit = *note;
        edit.text = t.text;
        store.updateNote(edit);
        ++done.intoTheirNotes;
      } else if (!note) {
        const DateTime now = currentDateTime();
        store.restoreNote(Note{t.uuid, t.createdAt, now, t.text});
        ++done.asNewNotes;
      } else {
        // Someone wrote the note after this text was kept: both stay.
        Note copy{randomString(), t.createdAt, currentDateTime(), t.text};
        copy.title = kRecoveredTitle;
        store.restoreNote(copy);
        ++done.asNewNotes;
      }
    } catch (...) {
      // The refused entry is still at the front, as erasing follows a successful store, so it is
      // written back with those behind it.
      writeAll(file, left);
      throw;
    }
    left.erase(left.begin());
  }
  writeAll(file, left);
  return done;
}

}  // namespace penwick
