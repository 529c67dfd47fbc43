// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/journal_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>

#include "models/note_j.h"
#include "models/value.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

void appendCsvText(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendCsvOptional(std::string& out, const std::optional<std::string>& text) {
  if (text) appendCsvText(out, *text);
}

void appendNumber(std::string& out, const std::optional<double>& value, std::string_view none) {
  if (value && std::isfinite(*value))
    out += toText(Value(*value));
  else
    out += none;
}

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

void appendJsonOptional(std::string& out, const std::optional<std::string>& text) {
  if (text)
    appendJsonText(out, *text);
  else
    out += "null";
}

std::optional<std::string> dateText(const std::optional<DateTime>& t) {
  if (!t) return std::nullopt;
  return formatDateTime(*t, true);
}

// A file descriptor closed on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void writeAll(int fd, std::string_view data, const fs::path& shownAs) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot write " + shownAs.string() + ": " + std::strerror(errno));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

Value jsonValue(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString().toStdString();
    case QJsonValue::Double: return v.toDouble();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::monostate{};
    default: throw std::runtime_error("a value is neither text, a number nor null");
  }
}

}  // namespace

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
  if (name.size() == 3 && strncasecmp(name.data(), "csv", 3) == 0) return ExportFormat::Csv;
  if (name.size() == 4 && strncasecmp(name.data(), "json", 4) == 0) return ExportFormat::Json;
  return std::nullopt;
}

ExportFormat exportFormatFor(const fs::path& path) {
  std::string ext = path.extension().string();
  return ext.size() > 1 && exportFormatNamed(std::string_view(ext).substr(1)) == ExportFormat::Json
             ? ExportFormat::Json
             : ExportFormat::Csv;
}

std::string csvHeader() {
  return "uuid,date,text,modifiedDate,emotion,emotionScore,sentiment,sentimentScore,title\n";
}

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
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string tempName = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  Fd file;
  // mkstemp makes the file 0600: an export holds the whole diary.
  file.fd = ::mkstemp(tempName.data());
  if (file.fd < 0) throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
  const fs::path temp = tempName;
  bool done = false;
  try {
    const bool json = format == ExportFormat::Json;
    std::string buffer = json ? "[" : csvHeader();
    constexpr std::size_t kBatch = 256;
    std::size_t total = 0, written = 0;
    bool stopped = false;
    // One note at a time from the source; a batch of records at a time to the file.
    source(
        [&](std::size_t n) {
          total = n;
          if (progress && !progress(0, total)) stopped = true;
        },
           [&](const Note& note) {
             if (json) {
               buffer += written == 0 ? "\n" : ",\n";
               appendJsonRecord(buffer, note);
             } else {
               appendCsvRecord(buffer, note);
             }
             if (++written % kBatch == 0) {
               writeAll(file.fd, buffer, target);
               buffer.clear();
               if (progress && !progress(written, std::max(total, written))) stopped = true;
             }
             return !stopped;
           });
    if (stopped) {
      fs::remove(temp);
      return false;
    }
    if (json) buffer += written == 0 ? "]\n" : "\n]\n";
    writeAll(file.fd, buffer, target);
    if (written % kBatch != 0 && progress && !progress(written, std::max(total, written))) {
      fs::remove(temp);
      return false;
    }
    if (::fsync(file.fd) != 0 || ::close(file.fd) != 0) {
      file.fd = -1;
      throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    }
    file.fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0)
      throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    done = true;
    // The new name is durable once the folder is synced.
    Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);
  } catch (...) {
    if (!done) {
      std::error_code ec;
      fs::remove(temp, ec);
    }
    throw;
  }
  return true;
}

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

std::vector<Note> parseJsonExport(std::string_view json) {
  QJsonParseError error{};
  QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (doc.isNull())
    throw std::runtime_error("not valid JSON at byte " + std::to_string(error.offset) + ": " +
                             error.errorString().toStdString());
  if (!doc.isArray()) throw std::runtime_error("expected a list of notes");
  const QJsonArray array = doc.array();
  std::vector<Note> notes;
  notes.reserve(static_cast<std::size_t>(array.size()));
  for (qsizetype i = 0; i < array.size(); ++i) {
    try {
      if (!array[i].isObject()) throw std::runtime_error("not an object");
      const QJsonObject object = array[i].toObject();
      Dict dict;
      for (auto it = object.begin(); it != object.end(); ++it) dict.emplace_back(it.key().toStdString(), jsonValue(*it));
      notes.push_back(NoteJ::fromJsonRecord(dict));
    } catch (const std::exception& e) {
      throw std::runtime_error("note " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  return notes;
}

}  // namespace penwick
