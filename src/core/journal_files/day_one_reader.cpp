// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/day_one_reader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

#include "base/diagnostics.h"
#include "base/iso_date.h"
#include "journal_files/csv_importer.h"
#include "models/note_words.h"

namespace penwick {

namespace {

// Rejections made in this reader are thrown from here as std::runtime_error. Inside the entry loop
// of readJournal they are caught once and thrown again with the entry's position in front.
[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// Compares the last five characters in lower case, so "Journal.JSON" counts too. The size check
// comes first because substr would throw on a start position that wrapped below zero.
bool endsWithJson(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".json";
}

// The journals of an export: the .json files at the archive's top, read in memory.
std::vector<std::string> journalsInZip(std::string_view bytes) {
  // Holds libzip's reason while no archive handle exists yet; once the archive is open, errors are
  // read from the handle itself.
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: the caller keeps owning the bytes, and they must
  // stay alive until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) fail(std::string("cannot read the zip archive: ") + zip_error_strerror(&error));
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!zip) {
    // The archive takes over the source only when opening succeeds, so here it still has to be
    // freed by hand. The message is copied before zip_error_fini releases it.
    zip_source_free(source);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    fail("not a readable zip archive: " + why);
  }
  // Closes the archive on every way out, the throws in the loop included. zip_discard drops the
  // handle without writing anything, and frees the source with it.
  struct Closer {
    zip_t* zip;
    ~Closer() { zip_discard(zip); }
  } closer{zip};

  std::vector<std::string> journals;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    const std::string name = st.name;
    // Media sit in folders; a journal is a .json file at the top.
    if (name.find('/') != std::string::npos || name.starts_with(".") || !endsWithJson(name)) continue;
    // The size is checked before the buffer of that size is allocated below. An entry whose size
    // is unknown is refused with the same message.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxImportFileBytes)
      fail("\"" + name + "\" in the zip archive is larger than the most that can be imported");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      fail("\"" + name + "\" in the zip archive is encrypted");
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (!file) fail("cannot read \"" + name + "\" in the zip archive: " + zip_strerror(zip));
    std::string data(static_cast<std::size_t>(st.size), '\0');
    std::size_t got = 0;
    // One zip_fread may deliver less than was asked for, so reading goes on until the buffer is
    // full. An early end or an error leaves got short, which is reported below.
    while (got < data.size()) {
      const zip_int64_t n = zip_fread(file, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    const bool whole = got == data.size() && zip_fread(file, nullptr, 0) == 0;
    // The error text belongs to the file handle and must be copied before zip_fclose. When libzip
    // gives none, the message says the file is cut short.
    const std::string why = whole ? "" : zip_file_strerror(file);
    zip_fclose(file);
    if (!whole) fail("cannot read \"" + name + "\" in the zip archive: " + (why.empty() ? "it is cut short" : why));
    journals.push_back(std::move(data));
  }
  if (journals.empty()) fail("the zip archive holds no Day One journal (a .json file at its top)");
  return journals;
}

// A Day One tag as a tag of the text: "family time" becomes "#family-time";
// what a tag cannot hold is left out. Empty when nothing is left.
std::string tagWord(const QString& tag) {
  // simplified() trims the ends and folds runs of white space into one space, so " family  time "
  // gives one hyphen. Other signs vanish without a replacement: "bed & breakfast" becomes
  // "bed--breakfast".
  QString word;
  for (const QChar c : tag.simplified()) {
    if (c.isSpace())
      word += u'-';
    else if (c.isLetterOrNumber() || c == u'-' || c == u'_')
      word += c;
  }
  const std::string text = word.toStdString();
  // normalTag only decides whether the word counts as a tag; the word itself is returned in its
  // own spelling.
  return normalTag(text).empty() ? std::string() : "#" + text;
}

// Reads a date that must be there. A missing key and a value of another kind get different
// messages, and zone is handed to parseIsoDate along with the text.
DateTime entryDate(const QJsonObject& entry, const char* key, const std::string& zone) {
  const QJsonValue v = entry.value(key);
  if (!v.isString()) fail(std::string(key) + (v.isUndefined() ? " is missing" : " is not text"));
  const std::string text = v.toString().toStdString();
  if (auto t = parseIsoDate(text, zone)) return *t;
  fail(std::string(key) + " " + quotedValue(text) + " is not a date");
}

// A missing key or a value that is no list turns into an empty array, and so counts as 0.
std::size_t countOf(const QJsonObject& entry, const char* key) {
  return static_cast<std::size_t>(entry.value(key).toArray().size());
}

// Appends to out instead of replacing it, so the journals of one archive add up. If an entry
// fails, the entries before it are already in out; readDayOne lets the exception discard them all.
void readJournal(std::string_view json, DayOneJournal& out) {
  QJsonParseError error{};
  // fromRawData wraps the bytes without copying them, so json must stay alive during the parse.
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (doc.isNull())
    fail("not valid JSON at byte " + std::to_string(error.offset) + ": " + error.errorString().toStdString());
  if (!doc.isObject() || !doc.object().value("entries").isArray())
    fail("not a Day One export: it has no list of \"entries\"");
  const QJsonArray entries = doc.object().value("entries").toArray();
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // Whatever goes wrong in an entry comes out with its 1-based position in its own journal: a
    // first entry without a date gives "entry 1: creationDate is missing".
    try {
      if (!entries[i].isObject()) fail("not an object");
      const QJsonObject entry = entries[i].toObject();
      Note note;
      const QJsonValue uuid = entry.value("uuid");
      if (!uuid.isString() || uuid.toString().isEmpty()) fail("uuid is missing");
      note.uuid = uuid.toString().toStdString();
      const std::string zone = entry.value("timeZone").toString().toStdString();
      note.createdAt = entryDate(entry, "creationDate", zone);
      // contains() is also true for a null, so a modifiedDate of null is an error and does not
      // fall back to the creation date.
      note.updatedAt = entry.contains("modifiedDate") ? entryDate(entry, "modifiedDate", zone) : note.createdAt;
      note.text = dayOneText(entry.value("text").toString().toStdString());
      std::string tags;
      for (const QJsonValue& tag : entry.value("tags").toArray()) {
        const std::string word = tagWord(tag.toString());
        // Tags are joined by single spaces, and those that came out empty leave no gap: "family
        // time", "!" and "lake" give "#family-time #lake".
        if (!word.empty()) tags += (tags.empty() ? "" : " ") + word;
      }
      if (!tags.empty()) {
        // Puts the tags on a line of their own without adding a blank line when the text already
        // ends in a newline. An entry without text becomes just its tags.
        if (!note.text.empty() && note.text.back() != '\n') note.text += '\n';
        note.text += tags;
      }
      out.photos += countOf(entry, "photos");
      out.videos += countOf(entry, "videos");
      out.audios += countOf(entry, "audios");
      out.pdfs += countOf(entry, "pdfAttachments");
      out.notes.push_back(std::move(note));
    } catch (const std::exception& e) {
      fail("entry " + std::to_string(i + 1) + ": " + e.what());
    }
  }
}

// Up to three spaces may stand before a fence; with four the line is not taken for one. Whatever
// follows the marker, such as a language name, is ignored.
bool isFence(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  line.remove_prefix(i);
  return line.starts_with("```") || line.starts_with("~~~");
}

// Lines are split at '\n' only, so with CRLF endings a '\r' remains and has to count as blank. An
// empty line is blank as well.
bool isBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

}  // namespace

// The second signature is how an archive without any entries begins. It goes to the zip path too,
// and is not parsed as JSON.
bool isZip(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) || bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

std::string dayOneText(std::string_view markdown) {
  static const std::regex media(R"(!\[[^\]\n]*\]\(dayone-moment:[^)\s]*\))");
  std::string out;
  out.reserve(markdown.size());
  bool inCode = false, removed = false;
  // After a line of media between blank lines, the second blank line goes too.
  bool skipBlank = false;
  std::size_t at = 0;
  // The <= gives a text ending in '\n' one last, empty line, which ends the loop and keeps that
  // newline: "a\n" stays "a\n".
  while (at <= markdown.size()) {
    std::size_t end = markdown.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = markdown.size();
    const std::string_view line = markdown.substr(at, end - at);
    at = end + 1;
    const bool skip = skipBlank && isBlank(line);
    skipBlank = false;
    if (skip && !last) continue;
    if (isFence(line)) {
      inCode = !inCode;
      out += line;
    } else if (inCode) {
      out += line;
    } else {
      std::string kept = std::regex_replace(std::string(line), media, "");
      // The replacement is empty, so a change in length means that a reference was removed.
      if (kept.size() != line.size()) {
        removed = true;
        if (isBlank(kept)) {  // the line held only media
          // For "Hi", blank, media, blank, "Bye" the output already ends in "\n\n" here, so the
          // next blank line is dropped and one blank line remains between the words. Right below a
          // line of text the following blank line is kept.
          skipBlank = out.empty() || out.ends_with("\n\n");
          if (last) break;
          continue;
        }
      }
      // A backslash before ASCII punctuation stands for that character.
      for (std::size_t i = 0; i < kept.size(); ++i) {
        // Steps over the backslash so that the next character is copied without being examined
        // itself: "1\. Milk" becomes "1. Milk", and two backslashes become one. A backslash at the
        // end of the line or before a letter stays.
        if (kept[i] == '\\' && i + 1 < kept.size() && std::ispunct(static_cast<unsigned char>(kept[i + 1]))) ++i;
        out += kept[i];
      }
    }
    if (!last) out += '\n';
    if (last) break;
  }
  // What stood after the last words was media.
  if (removed)
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\r')) out.pop_back();
  return out;
}

std::vector<std::string> DayOneJournal::notices() const {
  std::vector<std::string> lines;
  // Kinds with a count of 0 give no line, so an export without media gives an empty list. A count
  // of 1 takes the singular: "1 photo was not imported".
  auto add = [&lines](std::size_t n, const char* one, const char* many) {
    if (n == 0) return;
    lines.push_back(std::to_string(n) + " " + (n == 1 ? one : many) + (n == 1 ? " was" : " were") + " not imported");
  };
  add(photos, "photo", "photos");
  add(videos, "video", "videos");
  add(audios, "audio recording", "audio recordings");
  add(pdfs, "PDF attachment", "PDF attachments");
  return lines;
}

DayOneJournal readDayOne(std::string_view bytes) {
  DayOneJournal journal;
  if (isZip(bytes)) {
    // All journals are unpacked before the first is parsed, and their notes follow one another in
    // the archive's order.
    for (const std::string& json : journalsInZip(bytes)) readJournal(json, journal);
  } else {
    readJournal(bytes, journal);
  }
  return journal;
}

}  // namespace penwick
