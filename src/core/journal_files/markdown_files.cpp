// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/markdown_files.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "base/diagnostics.h"
#include "base/iso_date.h"
#include "journal_files/csv_importer.h"
#include "journal_files/csv_reader.h"
#include "journal_files/private_files.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

// Turns notes into Markdown files with a small front matter, and reads such files back. For an
// export, exportMarkdownFolder names each note with one MarkdownNames, gets its bytes from
// markdownFile and writes them into a hidden temporary folder that is renamed at the end. For an
// import, readMarkdownFolder lists and sorts the names, and readMarkdownNote takes a note's fields
// from the front matter or, without one, from the file's name and time. appendField and readScalar
// are a pair: what the first writes, the second must read back unchanged.
constexpr std::string_view kFence = "---";

// Names a plain value may be written as; anything else is quoted.
bool isPlain(std::string_view value) {
  // An empty value is quoted, and a plain one starts with a letter or digit, so readScalar can
  // tell the two kinds apart by a leading quote. "joy" stays plain; "My day" is quoted for its
  // space.
  if (value.empty() || !std::isalnum(static_cast<unsigned char>(value.front()))) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' || c == '+' || c == '-';
  });
}

// A double-quoted scalar, escaped as JSON escapes it (which YAML reads the same).
void appendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

void appendField(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  if (isPlain(value))
    out += value;
  else
    appendQuoted(out, value);
  out += '\n';
}

std::string isoInstant(DateTime t) {
  std::string s = formatDateTime(t, true);  // "2023-12-15 17:42:05.000Z"
  // The date fills positions 0 to 9, so position 10 is the space. With the T in its place the
  // value passes isPlain and is written without quotes.
  s[10] = 'T';
  return s;
}

// Handles code points up to U+FFFF, all that four hex digits can give; the caller has refused
// surrogates. U+00E9 takes the second branch and becomes the bytes C3 A9.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A scalar as written by appendField; nothing for what it never writes.
std::optional<std::string> readScalar(std::string_view v) {
  if (v.empty() || v.front() != '"') return std::string(v);
  // A lone quote is both front and back, so the length has to be checked as well.
  if (v.size() < 2 || v.back() != '"') return std::nullopt;
  v = v.substr(1, v.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\') {
      if (v[i] == '"') return std::nullopt;
      out += v[i];
      continue;
    }
    // A backslash at the very end means the closing quote was itself escaped, so the scalar was
    // never closed.
    if (++i == v.size()) return std::nullopt;
    switch (v[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // The count includes the u itself: five is the u and its four digits.
        if (v.size() - i < 5) return std::nullopt;
        unsigned cp = 0;
        for (int k = 1; k <= 4; ++k) {
          const char h = v[i + k];
          cp <<= 4;
          if (h >= '0' && h <= '9') cp |= h - '0';
          else if (h >= 'a' && h <= 'f') cp |= h - 'a' + 10;
          else if (h >= 'A' && h <= 'F') cp |= h - 'A' + 10;
          else return std::nullopt;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
        appendUtf8(out, cp);
        // Moves to the last hex digit; the loop's own step then passes it.
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

struct FrontMatter {
  std::map<std::string, std::string, std::less<>> fields;
  std::size_t textStart = 0;
};

// The front matter this module writes, or nothing when the content does not
// open with one (then the whole content is text).
std::optional<FrontMatter> readFrontMatter(std::string_view content) {
  // Returns the line at `at` and sets `next` past its newline. A last line without a newline
  // counts as no line, so the closing fence needs one too. A trailing carriage return is dropped,
  // so front matter with Windows line ends is still recognised.
  auto line = [&content](std::size_t at, std::size_t& next) {
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos) return std::optional<std::string_view>();
    next = end + 1;
    std::string_view l = content.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return std::optional<std::string_view>(l);
  };
  std::size_t next = 0;
  auto first = line(0, next);
  if (!first || *first != kFence) return std::nullopt;
  FrontMatter fm;
  while (true) {
    std::size_t at = next;
    auto l = line(at, next);
    // No closing fence was found, so the opening "---" is just text, such as a Markdown rule, and
    // the file is treated as a plain one.
    if (!l) return std::nullopt;
    if (*l == kFence) break;
    // Splits at the first ": " so that a value may hold another: title: "A: B" gives the key title
    // and the value A: B.
    const std::size_t colon = l->find(": ");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto value = readScalar(l->substr(colon + 2));
    if (!value) return std::nullopt;
    fm.fields.emplace(std::string(l->substr(0, colon)), std::move(*value));
  }
  fm.textStart = next;
  // Front matter without these three keys, as other programs write it, stays part of the text.
  // readMarkdownNote relies on this check when it reads them without testing.
  for (const char* key : {"uuid", "created", "modified"})
    if (!fm.fields.contains(key)) return std::nullopt;
  return fm;
}

// The local date and time a file's name begins or ends with: "2023-12-15",
// "2023-12-15-1742", "2023-12-15 17.42", "2023-12-15_17:42".
std::optional<DateTime> dateInName(std::string_view name) {
  // The time is optional, and its minutes may not run on into another digit: "2023-12-15-17425"
  // gives the date alone, while the "-2" that MarkdownNames adds after a time does no harm.
  static const std::regex dated(R"((\d{4})-(\d{2})-(\d{2})(?:[-_ T](\d{2})[:.h]?(\d{2})(?!\d))?)");
  std::cmatch m;
  if (!std::regex_search(name.data(), name.data() + name.size(), m, dated)) return std::nullopt;
  std::string iso = m[1].str() + "-" + m[2].str() + "-" + m[3].str();
  if (m[4].matched) iso += "T" + m[4].str() + ":" + m[5].str();
  return parseIsoDate(iso);
}

// A version-5 (name-based) uuid: the same file name always gives the same note.
std::string uuidForName(std::string_view name) {
  // This value must stay as it is: with another, files imported before would get new uuids and
  // come in as second copies instead of replacing their notes.
  static const QUuid kNamespace("{ece12440-1955-4bde-9a1c-19496ad61aca}");
  return QUuid::createUuidV5(kNamespace, QByteArray(name.data(), static_cast<qsizetype>(name.size())))
      .toString(QUuid::WithoutBraces)
      .toStdString();
}

DateTime fileTime(const struct stat& st) {
  using namespace std::chrono;
  return DateTime{seconds{st.st_mtim.tv_sec}} + microseconds{st.st_mtim.tv_nsec / 1000};
}

}  // namespace

// A label or title that is not set leaves its key out and reads back as not set, while an empty
// title is written as "" and reads back empty. The text may hold "---" lines itself, because the
// reader stops at the first closing fence.
std::string markdownFile(const Note& note) {
  std::string out(kFence);
  out += '\n';
  appendField(out, "uuid", note.uuid);
  appendField(out, "created", isoInstant(note.createdAt));
  appendField(out, "modified", isoInstant(note.updatedAt));
  if (note.title) appendField(out, "title", *note.title);
  if (note.emotionLabel) appendField(out, "emotion", *note.emotionLabel);
  if (note.sentimentLabel) appendField(out, "sentiment", *note.sentimentLabel);
  if (note.actualEmotionLabel) appendField(out, "corrected-emotion", *note.actualEmotionLabel);
  if (note.actualSentimentLabel) appendField(out, "corrected-sentiment", *note.actualSentimentLabel);
  out += kFence;
  out += '\n';
  out += note.text;
  return out;
}

std::string MarkdownNames::next(const Note& n) {
  using namespace std::chrono;
  // Rounds down to the whole second, also before 1970: half a second before the epoch becomes -1,
  // not 0, and so stays in its own minute.
  std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(floor<seconds>(n.createdAt)));
  std::tm tm{};
  localtime_r(&tt, &tm);
  char stem[32];
  std::snprintf(stem, sizeof stem, "%04d-%02d-%02d-%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  // A new stem starts at zero, so the first note counts 1 and gets no suffix and the second gets
  // "-2". Names are unique only among those from one MarkdownNames object.
  const int count = ++_seen[stem];
  return std::string(stem) + (count > 1 ? "-" + std::to_string(count) : "") + ".md";
}

std::vector<std::string> markdownFileNames(const std::vector<Note>& notes) {
  MarkdownNames names;
  std::vector<std::string> out;
  out.reserve(notes.size());
  for (const Note& n : notes) out.push_back(names.next(n));
  return out;
}

bool exportMarkdownFolder(const NoteSource& source, const fs::path& target, const ExportProgress& progress) {
  auto fail = [&target](const std::string& why) { return std::runtime_error("cannot write " + target.string() + ": " + why); };
  std::error_code ec;
  // Looks at the name itself without following a link, so a dangling symbolic link also counts as
  // taken.
  if (fs::exists(fs::symlink_status(target, ec))) throw fail("a file or folder of that name exists already");
  const fs::path dir = folderOf(target);
  // The temporary folder lies beside the target because a rename cannot cross file systems.
  // mkdtemp replaces the X's in this string, so the path is taken from it only afterwards.
  std::string tempName = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkdtemp makes the folder 0700: it holds the whole diary.
  if (!::mkdtemp(tempName.data())) throw fail(std::strerror(errno));
  const fs::path temp = tempName;
  try {
    Fd folder(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) throw fail(std::strerror(errno));
    MarkdownNames names;
    ExportCounter counter(progress, 256);
    source([&](std::size_t n) { counter.begin(n); },
           [&](const Note& note) {
             if (counter.stopped()) return false;
             const std::string name = names.next(note);
             // O_EXCL makes a name that is already there an error instead of overwriting another
             // note.
             Fd file(::openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
             if (file.fd < 0) throw fail(std::strerror(errno));
             writeAll(file.fd, markdownFile(note), target / name);
             // Closed by hand because a late write error can show up here, and the destructor
             // would drop it.
             if (!file.close()) throw fail(std::strerror(errno));
             return counter.wrote();
           });
    if (!counter.finish()) {
      fs::remove_all(temp, ec);
      return false;
    }
    // Every file's data and entry, in one call for the whole file system.
    if (::syncfs(folder.fd) != 0) throw fail(std::strerror(errno));
    // Checks the name again as part of the rename. A plain rename would replace an empty folder
    // made there since the first check.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
      throw fail(errno == EEXIST ? "a file or folder of that name exists already" : std::strerror(errno));
  } catch (...) {
    // Errors of the clean-up go into ec, so the caller still gets the exception that stopped the
    // export.
    fs::remove_all(temp, ec);
    throw;
  }
  syncFolder(dir);
  return true;
}

bool isMarkdownName(std::string_view fileName) {
  auto endsWith = [fileName](std::string_view suffix) {
    // Strictly longer, so a file named just ".md" does not count. The suffixes must be given in
    // lower case, as only the file name is lowered.
    return fileName.size() > suffix.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), fileName.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  return endsWith(".md") || endsWith(".markdown") || endsWith(".txt");
}

Note readMarkdownNote(std::string_view content, std::string_view fileName, DateTime modified) {
  const std::string name(fileName);
  if (std::size_t bad = findInvalidUtf8(content))
    throw std::runtime_error(name + ": not UTF-8 text (line " + std::to_string(bad) + ")");
  if (auto fm = readFrontMatter(content)) {
    auto text = [&fm](const char* key) -> std::optional<std::string> {
      auto it = fm->fields.find(key);
      return it == fm->fields.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    auto date = [&](const char* key) {
      auto t = parseIsoDate(*text(key));
      if (!t) throw std::runtime_error(name + ": " + quotedValue(*text(key)) + " under " + key + " is not a date");
      return *t;
    };
    Note note;
    note.uuid = *text("uuid");
    if (note.uuid.empty()) throw std::runtime_error(name + ": the uuid is empty");
    note.createdAt = date("created");
    note.updatedAt = date("modified");
    note.title = text("title");
    note.emotionLabel = text("emotion");
    note.sentimentLabel = text("sentiment");
    note.actualEmotionLabel = text("corrected-emotion");
    note.actualSentimentLabel = text("corrected-sentiment");
    note.text = std::string(content.substr(fm->textStart));
    return note;
  }
  // Only the last part of the path counts, so the same file name gives the same uuid from whatever
  // folder it is read.
  const std::string base = fs::path(name).filename().string();
  auto created = dateInName(base);
  if (!created) throw std::runtime_error(name + ": there is no date (such as 2023-12-15) in the file's name");
  Note note;
  note.uuid = uuidForName(base);
  note.createdAt = *created;
  // The update time is never before the creation time, even when the file's own time is older than
  // the date in its name.
  note.updatedAt = std::max(*created, modified);
  // A byte-order mark is how some editors begin a file, not part of the text.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  note.text = std::string(content);
  return note;
}

MarkdownFolder readMarkdownFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw std::runtime_error("it is not a folder");
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Kept apart from ec: an entry whose type cannot be read is skipped, while an error in ec ends
    // the listing and is thrown below.
    std::error_code kind;
    if (isMarkdownName(name) && !name.starts_with(".") && it->is_regular_file(kind)) names.push_back(name);
  }
  if (ec) throw std::runtime_error(ec.message());
  if (names.empty()) throw std::runtime_error("it is a folder, and it holds no .md or .txt files");
  std::sort(names.begin(), names.end());
  MarkdownFolder result;
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    const std::string content = readImportFile(path.string());
    struct stat st {};
    // If stat fails, the epoch stands in, and readMarkdownNote then uses a later creation date as
    // the update time.
    const DateTime modified = ::stat(path.c_str(), &st) == 0 ? fileTime(st) : DateTime{};
    // Tested here first because readMarkdownNote throws for a missing date, which would end the
    // whole folder instead of counting one file.
    if (!readFrontMatter(content) && !dateInName(name)) {
      ++result.undated;
      continue;
    }
    result.notes.push_back(readMarkdownNote(content, name, modified));
    // Added only after the note was read, so files[i] names the source of notes[i].
    result.files.push_back(name);
  }
  return result;
}

}  // namespace penwick
