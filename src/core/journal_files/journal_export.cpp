// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/journal_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <map>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>

#include "base/partial_file.h"
#include "journal_files/markdown_files.h"
#include "models/note_j.h"
#include "models/value.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

// Quotes the field in any case, so commas and line breaks need no further care, and doubles each
// quote within: say "hi" is written as "say ""hi""".
void appendCsvText(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes nothing at all for an absent text, while an empty one becomes a pair of quotes; the two
// differ in the file.
void appendCsvOptional(std::string& out, const std::optional<std::string>& text) {
  if (text) appendCsvText(out, *text);
}

// NaN and infinity count as absent, since JSON has no way to write them. The caller says how
// absence looks: nothing in CSV, null in JSON.
void appendNumber(std::string& out, const std::optional<double>& value, std::string_view none) {
  if (value && std::isfinite(*value))
    out += toText(Value(*value));
  else
    out += none;
}

// Escapes what JSON forbids within a string: the quote, the backslash and control characters.
// Other bytes go out unchanged, so UTF-8 text stays readable in the file.
void appendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// null is written without quotes, which keeps an absent text apart from an empty one and from the
// word "null".
void appendJsonOptional(std::string& out, const std::optional<std::string>& text) {
  if (text)
    appendJsonText(out, *text);
  else
    out += "null";
}

// Passes absence on, so that appendJsonOptional can write null for it.
std::optional<std::string> dateText(const std::optional<DateTime>& t) {
  if (!t) return std::nullopt;
  return formatDateTime(*t, true);
}

// A file descriptor closed on every path out.
struct Fd {
  // -1 stands for no open descriptor, which is how it stays when exportNotes writes to a file. A
  // copy of this struct would close the same descriptor twice, so it must not be copied.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The JSON escape of the first half of a surrogate pair without its other
// half ("\ud800"), or empty: such text is no character and would be saved as "?".
std::string loneSurrogate(const QString& s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const bool paired = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
    if (paired) {
      // Steps over the second half of a valid pair, which would otherwise be reported as a lone
      // one in the next round.
      ++i;
    } else if (s[i].isSurrogate()) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(s[i].unicode()));
      return escape;
    }
  }
  return {};
}

// Turns one field of a record into a Value. Booleans, lists and objects are refused by the default
// case, and parseJsonRecords adds the note's position to the message.
Value jsonValue(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String: {
      const QString text = v.toString();
      if (std::string lone = loneSurrogate(text); !lone.empty())
        throw std::runtime_error("a text holds a lone surrogate (" + lone + "), which is no character");
      return text.toStdString();
    }
    case QJsonValue::Double: return v.toDouble();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::monostate{};
    default: throw std::runtime_error("a value is neither text, a number nor null");
  }
}

}  // namespace

NoteSource notesFrom(std::vector<Note> notes) {
  // The notes are moved into one shared, constant vector: copies of the returned source all refer
  // to it without copying the notes, and it lives as long as the last of them.
  auto held = std::make_shared<const std::vector<Note>>(std::move(notes));
  return [held](const std::function<void(std::size_t)>& total, const std::function<bool(const Note&)>& each) {
    total(held->size());
    for (const Note& note : *held)
      if (!each(note)) return;
  };
}

NoteSource notesOnDays(NoteSource source, LocalDay first, LocalDay last) {
  return [source = std::move(source), first, last](const std::function<void(std::size_t)>& total,
                                                   const std::function<bool(const Note&)>& each) {
    source(total, [&](const Note& note) {
      const LocalDay day = localDay(note.createdAt);
      // True means "go on", so a note outside the range is passed over without ending the run;
      // within the range the answer of each decides. With 3 to 5 May, a note of 6 May gives true
      // and each never sees it.
      return day < first || day > last || each(note);
    });
  };
}

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
  // The length is compared first because strncasecmp alone would accept "csvx", and because a
  // string_view need not end in a zero.
  if (name.size() == 3 && strncasecmp(name.data(), "csv", 3) == 0) return ExportFormat::Csv;
  if (name.size() == 4 && strncasecmp(name.data(), "json", 4) == 0) return ExportFormat::Json;
  if (name.size() == 8 && strncasecmp(name.data(), "markdown", 8) == 0) return ExportFormat::Markdown;
  if (name.size() == 3 && strncasecmp(name.data(), "pdf", 3) == 0) return ExportFormat::Pdf;
  return std::nullopt;
}

ExportFormat exportFormatFor(const fs::path& path) {
  std::string ext = path.extension().string();
  // extension() includes the dot, so the name begins at its second character; an empty extension
  // or a lone dot names nothing.
  const auto named = ext.size() > 1 ? exportFormatNamed(std::string_view(ext).substr(1)) : std::nullopt;
  // Markdown is left out here although its name is known, so "notes.markdown" is written as CSV;
  // the folder format has to be asked for explicitly.
  return named == ExportFormat::Json || named == ExportFormat::Pdf ? *named : ExportFormat::Csv;
}

// The names must stay in the order in which appendCsvRecord writes its fields, as nothing else
// ties the two together.
std::string csvHeader() {
  return "uuid,date,text,modifiedDate,emotion,emotionScore,sentiment,sentimentScore,title\n";
}

// Writes a comma between fields even when a value is absent, so each record has the nine columns
// of csvHeader.
void appendCsvRecord(std::string& out, const Note& note) {
  appendCsvText(out, note.uuid);
  out += ',';
  appendCsvText(out, formatDateTime(note.createdAt, true));
  out += ',';
  appendCsvText(out, note.text);
  out += ',';
  appendCsvText(out, formatDateTime(note.updatedAt, true));
  out += ',';
  appendCsvOptional(out, note.emotion());
  out += ',';
  appendNumber(out, note.emotionScore, "");
  out += ',';
  appendCsvOptional(out, note.sentiment());
  out += ',';
  appendNumber(out, note.sentimentScore, "");
  out += ',';
  appendCsvOptional(out, note.title);
  out += '\n';
}

// Writes the predicted and the user's labels as separate fields, where CSV merges them. Each line
// ends by adding the comma except the last, so a field added at the end needs one put before it.
void appendJsonRecord(std::string& out, const Note& n) {
  auto key = [&out](const char* name) {
    out += "\"";
    out += name;
    out += "\": ";
  };
  out += "{";
  key("uuid"), appendJsonText(out, n.uuid), out += ", ";
  key("createdAt"), appendJsonText(out, formatDateTime(n.createdAt, true)), out += ", ";
  key("updatedAt"), appendJsonText(out, formatDateTime(n.updatedAt, true)), out += ", ";
  key("text"), appendJsonText(out, n.text), out += ", ";
  key("title"), appendJsonOptional(out, n.title), out += ", ";
  key("sentimentLabel"), appendJsonOptional(out, n.sentimentLabel), out += ", ";
  key("sentimentScore"), appendNumber(out, n.sentimentScore, "null"), out += ", ";
  key("emotionLabel"), appendJsonOptional(out, n.emotionLabel), out += ", ";
  key("emotionScore"), appendNumber(out, n.emotionScore, "null"), out += ", ";
  key("actualSentimentLabel"), appendJsonOptional(out, n.actualSentimentLabel), out += ", ";
  key("actualEmotionLabel"), appendJsonOptional(out, n.actualEmotionLabel), out += ", ";
  key("predictionUpdatedAt"), appendJsonOptional(out, dateText(n.predictionUpdatedAt));
  out += "}";
}

bool exportNotes(const NoteSource& source, const fs::path& target, ExportFormat format,
                 const ExportProgress& progress) {
  // A folder of files has its own writer, and a PDF is refused before the target is looked at or
  // anything is opened.
  if (format == ExportFormat::Markdown) return exportMarkdownFolder(source, target, progress);
  if (format == ExportFormat::Pdf) throw std::invalid_argument("a PDF is written by exportPdf");
  const WriteTarget where = resolveWriteTarget(target, true);
  // A pipe or a terminal takes the bytes as they come; a file is replaced only when complete.
  std::optional<PartialFile> file;
  // Exactly one of file and stream is set up below, and write picks its way by whether file holds
  // a value.
  Fd stream;
  if (where.stream)
    stream.fd = openStream(where.path);
  else
    file.emplace(where.path);
  auto write = [&](std::string_view data) {
    if (file)
      file->write(data);
    else
      writeAll(stream.fd, data, target);
  };
  const bool json = format == ExportFormat::Json;
  // The opening goes into the same buffer as the records, so an export without notes is still
  // complete: "[]\n" in JSON, or the header alone in CSV.
  std::string buffer = json ? "[" : csvHeader();
  // One note at a time from the source; a batch of records at a time to the file.
  ExportCounter counter(progress, 256);
  source([&](std::size_t n) { counter.begin(n); },
         [&](const Note& note) {
           // Progress may already have said no when it was told the total, before any note was
           // written.
           if (counter.stopped()) return false;
           if (json) {
             // The separator goes before a record, because the source does not tell which note is
             // the last. Two notes give "[", "{…},", "{…}" and "]" on four lines.
             buffer += counter.written() == 0 ? "\n" : ",\n";
             appendJsonRecord(buffer, note);
           } else {
             appendCsvRecord(buffer, note);
           }
           // The record is in the buffer before it is counted, so the flush at the 256th note
           // includes that note.
           return counter.wrote([&] {
             write(buffer);
             buffer.clear();
           });
         });
  // Leaves before commit, so a stopped export does not replace the target.
  if (counter.stopped()) return false;
  if (json) buffer += counter.written() == 0 ? "]\n" : "\n]\n";
  // Writes what has gathered since the last full batch, along with the closing bracket in JSON.
  write(buffer);
  // Progress hears the final count before the commit, so even an answer of false at this point
  // keeps the file from being replaced.
  if (!counter.finish()) return false;
  if (file) file->commit();
  return true;
}

void ExportCounter::tell(std::size_t done) {
  // The total told is never below the count, even if a source delivers more notes than it
  // announced. Once set, _stopped is not cleared again.
  if (_progress && !_progress(done, std::max(_total, done))) _stopped = true;
}

void ExportCounter::begin(std::size_t total) {
  _total = total;
  tell(0);
}

bool ExportCounter::wrote(const std::function<void()>& flush) {
  // The flush runs before progress is told, so the count it hears has already been handed to the
  // writer. _batch must not be 0, as it is the divisor here.
  if (++_written % _batch == 0) {
    if (flush) flush();
    tell(_written);
  }
  return !_stopped;
}

bool ExportCounter::finish() {
  // With batches of 256, 600 notes are told as 0, 256, 512 and here 600; with 512 notes the last
  // batch has told the final count already, and nothing is repeated.
  if (!_stopped && _written % _batch != 0) tell(_written);
  return !_stopped;
}

// Borrows the vector by reference instead of taking it over as notesFrom does; that works because
// the export ends before this call returns.
bool exportNotes(const std::vector<Note>& notes, const fs::path& target, ExportFormat format,
                 const ExportProgress& progress) {
  return exportNotes(
      [&notes](const std::function<void(std::size_t)>& total, const std::function<bool(const Note&)>& each) {
        total(notes.size());
        for (const Note& note : notes)
          if (!each(note)) return;
      },
      target, format, progress);
}

// Checks only the JSON and the kinds of its values. Field names, labels, dates and scores are left
// to NoteJ::fromJsonRecord, which parseJsonExport calls on the result.
std::vector<Dict> parseJsonRecords(std::string_view json) {
  QJsonParseError error{};
  QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (doc.isNull())
    throw std::runtime_error("not valid JSON at byte " + std::to_string(error.offset) + ": " +
                             error.errorString().toStdString());
  if (!doc.isArray()) throw std::runtime_error("expected a list of notes");
  const QJsonArray array = doc.array();
  std::vector<Dict> records;
  records.reserve(static_cast<std::size_t>(array.size()));
  for (qsizetype i = 0; i < array.size(); ++i) {
    try {
      if (!array[i].isObject()) throw std::runtime_error("not an object");
      const QJsonObject object = array[i].toObject();
      Dict dict;
      for (auto it = object.begin(); it != object.end(); ++it) dict.emplace_back(it.key().toStdString(), jsonValue(*it));
      records.push_back(std::move(dict));
    } catch (const std::exception& e) {
      // Adds the 1-based position to the reason, so a plain number as third element gives "note 3:
      // not an object".
      throw std::runtime_error("note " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  return records;
}

std::vector<Note> parseJsonExport(std::string_view json) {
  // All records are parsed before the first is turned into a note, so a list value in note 5 is
  // reported ahead of an unknown label in note 2.
  std::vector<Dict> records = parseJsonRecords(json);
  std::vector<Note> notes;
  notes.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    try {
      notes.push_back(NoteJ::fromJsonRecord(records[i]));
    } catch (const std::exception& e) {
      throw std::runtime_error("note " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  return notes;
}

std::vector<SharedUuid> sharedUuids(const std::vector<Note>& notes) {
  // The keys are views into the notes, which must not change while the map is in use; the result
  // gets its own copies of the uuids.
  std::map<std::string_view, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < notes.size(); ++i) positions[notes[i].uuid].push_back(i + 1);
  std::vector<SharedUuid> shared;
  for (auto& [uuid, at] : positions)
    if (at.size() > 1) shared.push_back({std::string(uuid), std::move(at)});
  // The map runs in the order of the uuids, so the groups are sorted again by first appearance.
  // For the uuids b, a, b, a the result is b at 1 and 3, then a at 2 and 4. No two groups share a
  // first position, so the order is definite.
  std::sort(shared.begin(), shared.end(), [](const SharedUuid& a, const SharedUuid& b) { return a.lines[0] < b.lines[0]; });
  return shared;
}

}  // namespace penwick
