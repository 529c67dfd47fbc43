// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/note_j.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "base/diagnostics.h"
#include "base/iso_date.h"
#include "models/labels.h"

namespace penwick {

namespace {

using ColumnName = std::function<std::string(std::string_view key)>;

std::string_view renamed(std::string_view column) {
  if (column == "date") return "createdAt";
  if (column == "modifiedDate") return "updatedAt";
  return column;
}

// A value as a person would recognise it in the file: text in quotes, long
// text cut short (see quotedValue).
std::string shown(const Value& value) {
  const auto* s = std::get_if<std::string>(&value);
  return s ? quotedValue(*s) : toText(value);
}

class Reader {
 public:
  Reader(const Dict& json, ColumnName columnOf) : _json(json), _columnOf(std::move(columnOf)) {}

  std::string requiredText(std::string_view key) const {
    const Value* v = find(_json, key);
    if (!v) fail("the column " + quotedColumn(key) + " is missing");
    if (std::holds_alternative<std::monostate>(*v)) fail("column " + quotedColumn(key) + " has no value");
    if (const auto* s = std::get_if<std::string>(v)) return *s;
    fail(shown(*v) + " in column " + quotedColumn(key) + " is a number, not text");
  }

  DateTime requiredDate(std::string_view key) const { return date(key, requiredText(key)); }

  [[noreturn]] void failEmpty(std::string_view key) const { fail("column " + quotedColumn(key) + " is empty"); }
  [[noreturn]] void failBlank(std::string_view key) const {
    fail("column " + quotedColumn(key) + " holds only blanks");
  }

  // One of `allowed`, or absent.
  template <std::size_t N>
  std::optional<std::string> optionalLabel(std::string_view key, const char* const (&allowed)[N]) const {
    std::optional<std::string> label = optionalText(key);
    if (label && std::find(std::begin(allowed), std::end(allowed), std::string_view(*label)) == std::end(allowed))
      fail(shown(*label) + " in column " + quotedColumn(key) + " is not a label Penwick knows");
    return label;
  }

  // A number from 0 to 1, or absent.
  std::optional<double> optionalScore(std::string_view key) const {
    std::optional<double> score = optionalReal(key);
    if (score && !(*score >= 0 && *score <= 1))
      fail(toText(Value(*score)) + " in column " + quotedColumn(key) + " is not a score from 0 to 1");
    return score;
  }

  std::optional<std::string> optionalText(std::string_view key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(v)) return *s;
    fail(shown(*v) + " in column " + quotedColumn(key) + " is not text");
  }

  std::optional<double> optionalReal(std::string_view key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(v)) return *d;
    fail(shown(*v) + " in column " + quotedColumn(key) + " is not a number");
  }

  std::optional<DateTime> optionalDate(std::string_view key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    const auto* s = std::get_if<std::string>(v);
    if (!s) fail(shown(*v) + " in column " + quotedColumn(key) + " is a number, not a date");
    return date(key, *s);
  }

 private:
  const Value* present(std::string_view key) const {
    const Value* v = find(_json, key);
    return v && !std::holds_alternative<std::monostate>(*v) ? v : nullptr;
  }

  DateTime date(std::string_view key, const std::string& text) const {
    if (auto t = parseIsoDate(text)) return *t;
    fail(shown(text) + " in column " + quotedColumn(key) + " is not a valid date");
  }

  std::string quotedColumn(std::string_view key) const { return '"' + _columnOf(key) + '"'; }

  [[noreturn]] static void fail(const std::string& why) { throw std::runtime_error(why); }

  const Dict& _json;
  ColumnName _columnOf;
};

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// With `whole`, the labels, scores and prediction time are read too, and
// checked: a label Penwick does not know or a score outside [0, 1] would be
// counted and shown as if a classifier had given it.
NoteJ readRecord(const Dict& json, ColumnName columnOf, bool whole) {
  Reader r(json, std::move(columnOf));
  NoteJ j;
  j.uuid = r.requiredText("uuid");
  // An empty id would make every such row one and the same note; one of
  // blanks is no id a person could find again.
  if (j.uuid.empty()) r.failEmpty("uuid");
  if (isBlank(j.uuid)) r.failBlank("uuid");
  j.createdAt = r.requiredDate("createdAt");
  j.updatedAt = r.requiredDate("updatedAt");
  j.text = r.requiredText("text");
  j.title = r.optionalText("title");
  if (whole) {
    j.sentimentLabel = r.optionalLabel("sentimentLabel", kSentimentLabels);
    j.sentimentScore = r.optionalScore("sentimentScore");
    j.emotionLabel = r.optionalLabel("emotionLabel", kEmotionLabels);
    j.emotionScore = r.optionalScore("emotionScore");
    j.actualSentimentLabel = r.optionalLabel("actualSentimentLabel", kSentimentLabels);
    j.actualEmotionLabel = r.optionalLabel("actualEmotionLabel", kEmotionLabels);
  } else {
    j.sentimentLabel = r.optionalText("sentimentLabel");
    j.sentimentScore = r.optionalReal("sentimentScore");
    j.emotionLabel = r.optionalText("emotionLabel");
    j.emotionScore = r.optionalReal("emotionScore");
    j.actualSentimentLabel = r.optionalText("actualSentimentLabel");
    j.actualEmotionLabel = r.optionalText("actualEmotionLabel");
  }
  j.predictionUpdatedAt = r.optionalDate("predictionUpdatedAt");
  return j;
}

}  // namespace

Note NoteJ::fromListRow(const Dict& row, const std::vector<std::string>& columns) {
  Dict json;
  json.reserve(columns.size());
  for (const auto& column : columns) {
    // A column the row lacks stays out, so the error can say it is missing.
    if (const Value* v = find(row, column)) set(json, std::string(renamed(column)), *v);
  }
  auto columnOf = [&columns](std::string_view key) {
    // The last listed column wins a renamed key, as it wins the value.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
      if (renamed(*it) == key) return *it;
    return std::string(key);
  };
  // An imported row keeps its title; an empty one is none.
  // The labels and scores are read (and checked) only when the columns name
  // them: a Penwick JSON export's do, a CSV file's never.
  NoteJ record = readRecord(json, columnOf, true);
  if (record.title && record.title->empty()) record.title.reset();
  return record;
}

Note NoteJ::fromJson(const Dict& json) {
  return readRecord(json, [](std::string_view key) { return std::string(key); }, false).toStoreObject();
}

Note NoteJ::fromJsonRecord(const Dict& json) {
  return readRecord(json, [](std::string_view key) { return std::string(key); }, true);
}

const std::vector<std::string>& NoteJ::recordColumns() {
  static const std::vector<std::string> columns{"uuid",           "createdAt",       "updatedAt",
                                                "text",           "title",           "sentimentLabel",
                                                "sentimentScore", "emotionLabel",    "emotionScore",
                                                "actualSentimentLabel", "actualEmotionLabel", "predictionUpdatedAt"};
  return columns;
}

Dict NoteJ::toRecord(const Note& n) {
  auto text = [](const std::optional<std::string>& v) { return v ? Value(*v) : Value(); };
  auto real = [](const std::optional<double>& v) { return v ? Value(*v) : Value(); };
  Dict d;
  d.reserve(12);
  d.emplace_back("uuid", n.uuid);
  d.emplace_back("createdAt", formatDateTime(n.createdAt, true));
  d.emplace_back("updatedAt", formatDateTime(n.updatedAt, true));
  d.emplace_back("text", n.text);
  d.emplace_back("title", text(n.title));
  d.emplace_back("sentimentLabel", text(n.sentimentLabel));
  d.emplace_back("sentimentScore", real(n.sentimentScore));
  d.emplace_back("emotionLabel", text(n.emotionLabel));
  d.emplace_back("emotionScore", real(n.emotionScore));
  d.emplace_back("actualSentimentLabel", text(n.actualSentimentLabel));
  d.emplace_back("actualEmotionLabel", text(n.actualEmotionLabel));
  d.emplace_back("predictionUpdatedAt",
                 n.predictionUpdatedAt ? Value(formatDateTime(*n.predictionUpdatedAt, true)) : Value());
  return d;
}

Note NoteJ::toStoreObject() const {
  Note n;
  n.uuid = uuid;
  n.createdAt = createdAt;
  n.updatedAt = updatedAt;
  n.text = text;
  return n;
}

}  // namespace penwick
