#include "models/note.h"

#include <ctime>
#include <cstdio>

namespace penwick {

std::shared_ptr<NoteItem> Note::toItem() const {
  return std::make_shared<NoteItem>(NoteItem{uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore,
                                             emotionLabel, emotionScore, predictionUpdatedAt, emotion()});
}

Note NoteItem::toNote() const {
  Note n;
  n.uuid = uuid;
  n.createdAt = createdAt;
  n.updatedAt = updatedAt;
  n.text = text;
  n.title = title;
  n.sentimentLabel = sentimentLabel;
  n.sentimentScore = sentimentScore;
  n.emotionLabel = emotionLabel;
  n.emotionScore = emotionScore;
  n.predictionUpdatedAt = predictionUpdatedAt;
  return n;
}

std::string formatDateTime(DateTime t, bool utc) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  auto micros = (t - secs).count();
  std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  std::tm tm{};
  if (utc)
    gmtime_r(&tt, &tm);
  else
    localtime_r(&tt, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros / 1000));
  std::string out(buf, n);
  if (micros % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(micros % 1000));
    out += buf;
  }
  if (utc) out += 'Z';
  return out;
}

std::string NoteItem::toString() const {
  return "NOTEITEM id: uuid: " + uuid + ", text: " + text + ", createdAt: " + formatDateTime(createdAt) +
         ", updatedAt: " + formatDateTime(updatedAt);
}

}  // namespace penwick
