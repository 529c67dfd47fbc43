/*
 * Gathers small services: reading files whole, parsing vocabularies, finding the asset and data
 * folders, the clock, random ids, and dates and excerpts for display. loadVocab feeds readFile
 * into parseVocab, fontDir builds on assetRoot, and getAppSupportDir creates the folder that
 * dataDir merely names. Failures to read, parse or create surface as std::runtime_error with the
 * path or line in the message. What lives on between calls is a per-thread cache of date
 * formatters.
 */
#include "utils/helpers.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace penwick {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": " + (errno == ENOENT ? "file not found" : std::strerror(errno)));
  std::error_code ec;
  // On Linux a folder opens for reading without an error, so it is told apart here, before its
  // seek position is taken for a size.
  if (fs::is_directory(path, ec)) throw std::runtime_error(path.string() + ": is a directory");
  std::string data;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  // An empty file skips the read and gives an empty string. A failed seek makes tellg return -1
  // and skips it too, but leaves the stream failed, which the check below reports.
  if (size > 0) {
    data.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(data.data(), size);
  }
  if (!in) throw std::runtime_error(path.string() + ": cannot read");
  return data;
}

Vocab parseVocab(std::string_view text, const std::string& name) {
  Vocab vocab;
  vocab.reserve(text.size() / 8);
  // The one empty piece after a final line break is not a line.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  size_t lineNo = 0;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = std::min(text.find('\n', pos), text.size());
    ++lineNo;
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    auto fail = [&](const char* why) {
      throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + why);
    };
    if (line.empty()) fail("empty line");
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) fail("expected a token and an id");
    std::string_view rest = line.substr(sp + 1);
    // The id ends at the next space and the rest is ignored: "the 5 x" gives 5. Two spaces after
    // the token leave idText empty, which fails below.
    std::string_view idText = rest.substr(0, rest.find(' '));
    std::int64_t id = 0;
    auto [p, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (idText.empty() || ec != std::errc() || p != idText.data() + idText.size()) fail("id is not an integer");
    // A token that occurs twice keeps the id of its last line.
    vocab.insert_or_assign(std::string(line.substr(0, sp)), id);
  }
  return vocab;
}

Vocab loadVocab(const fs::path& path) { return parseVocab(readFile(path), path.string()); }

static fs::path exeDir() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

fs::path assetRoot() {
  fs::path dir = exeDir();
  // The executable's own folder wins. For a program in /usr/bin the second candidate normalises to
  // /usr/share/penwick.
  for (const fs::path& candidate : {dir, dir / ".." / "share" / "penwick"}) {
    std::error_code ec;
    if (fs::is_directory(candidate / "assets", ec)) return candidate.lexically_normal();
  }
  return dir;
}

fs::path fontDir() { return assetRoot() / "fonts"; }

fs::path dataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // An empty XDG_DATA_HOME counts as unset.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("cannot find the data directory: neither XDG_DATA_HOME nor HOME is set");
    base = fs::path(home) / ".local" / "share";
  }
  return base / "penwick" / "Penwick.dev";
}

fs::path getAppSupportDir() {
  fs::path dir = dataDir();
  std::error_code ec;
  bool created = fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  // Only a folder this call has made is narrowed to its owner; one that was already there keeps
  // its permissions.
  if (created) ::chmod(dir.c_str(), 0700);
  return dir;
}

DateTime currentDateTime() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::string randomString() {
  // Straight from the kernel for every id: no generator state that a fork or a
  // poorly seeded launch could repeat.
  unsigned char b[16];
  // getrandom may be interrupted or deliver fewer bytes than asked, so the loop goes on from b +
  // got until all 16 are filled.
  for (std::size_t got = 0; got < sizeof b;) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("cannot draw a random id: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  // These two lines fix the version and variant bits of a version 4 UUID; the other 122 bits stay
  // random.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

namespace {
// `dateSkeleton` + " " + "jm" in en_US, local time. Building the pattern
// generator is costly; each formatter is made once per thread.
std::string formatDate(DateTime t, const char* dateSkeleton) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
  auto& fmt = formats[dateSkeleton];
  if (!fmt) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("en_US");
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = gen->getBestPattern(dateSkeleton, status);
    pattern += " ";
    pattern += gen->getBestPattern("jm", status);
    fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
      // Emptied so that the next call with this skeleton builds the formatter again instead of
      // using one that failed.
      fmt.reset();
      throw std::runtime_error("ICU date format unavailable");
    }
  }
  // Local time zone is ICU's default, which follows TZ.
  UDate ms = static_cast<UDate>(t.time_since_epoch().count() / 1000);
  icu::UnicodeString out;
  fmt->format(ms, out);
  std::string s;
  out.toUTF8String(s);
  return s;
}
}  // namespace

std::string toDateString(DateTime t) { return formatDate(t, "yMMMEd"); }
std::string toShortDateString(DateTime t) { return formatDate(t, "yMd"); }

std::string getExcerpt(std::string_view text) {
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  // Count UTF-16 code units while walking UTF-8; a 4-byte sequence is a surrogate pair.
  size_t units = 0, cut = 0;
  for (size_t i = 0; i < line.size() && units < 20;) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i = std::min(i + len, line.size());
    if (units <= 20) cut = i;  // a pair straddling the cut is left out whole
  }
  // A line of up to 19 units comes back whole. Nineteen letters and an emoji make 21 units, so the
  // cut stays after the letters and the dots follow.
  if (units < 20) return std::string(line);
  return std::string(line.substr(0, cut)) + "...";
}

}  // namespace penwick
