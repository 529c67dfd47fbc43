// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "models/note.h"
#include "models/value.h"

using namespace penwick;
using namespace std::chrono;

namespace {
// A count of microseconds from the clock's epoch, so at(1), at(2) and at(3) lie one smallest step
// apart and a copy that lost precision or swapped two dates would show.
DateTime at(long long micros) { return DateTime{microseconds{micros}}; }
}  // namespace

TEST(Note, UserLabelsWinOverPredictions) {
  Note n{"id", at(0), at(0), "t"};
  EXPECT_FALSE(n.emotion());
  EXPECT_FALSE(n.sentiment());
  n.emotionLabel = "anger";
  n.actualEmotionLabel = "joy";
  n.sentimentLabel = "POSITIVE";
  EXPECT_EQ(n.emotion(), "joy");
  EXPECT_EQ(n.sentiment(), "POSITIVE");
  // The item carries the label that counts and the prediction side by side: emotion is the user's
  // "joy", emotionLabel still the predicted "anger".
  auto item = n.toItem();
  EXPECT_EQ(item->emotion, "joy");
  EXPECT_EQ(item->emotionLabel, "anger");
}

TEST(Note, ItemRoundTripDropsOnlyUserLabels) {
  Note n{"id", at(1), at(2), "text"};
  n.title = "T";
  n.sentimentLabel = "NEGATIVE";
  n.sentimentScore = 0.75;
  n.emotionLabel = "fear";
  n.emotionScore = 0.5;
  n.predictionUpdatedAt = at(3);
  n.actualEmotionLabel = "joy";
  n.actualSentimentLabel = "POSITIVE";
  Note back = n.toItem()->toNote();
  // Starting from n itself and clearing just the two user labels leaves every other field to be
  // compared with what it was before the trip.
  Note expected = n;
  expected.actualEmotionLabel.reset();
  expected.actualSentimentLabel.reset();
  EXPECT_EQ(back, expected);
}

TEST(Note, TextFormShowsMillisecondsAndMicroseconds) {
  // The cases with utc false are formatted in local time. Setting TZ and calling tzset, which
  // makes the C library read it again, gives the same text on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2024-03-05 06:07:08 UTC
  const long long base = 1709618828LL * 1000000;
  struct Case {
    long long micros;
    bool utc;
    const char* want;
  } cases[] = {
      {base, false, "2024-03-05 06:07:08.000"},
      {base + 123000, false, "2024-03-05 06:07:08.123"},
      {base + 123456, false, "2024-03-05 06:07:08.123456"},
      {base + 7, true, "2024-03-05 06:07:08.000007Z"},
  };
  // Six decimals appear when the microseconds are no whole milliseconds: 123000 gives .123, but
  // 123456 gives .123456 and 7 gives .000007.
  for (const auto& c : cases) EXPECT_EQ(formatDateTime(at(c.micros), c.utc), c.want);
  NoteItem item{"u", at(base), at(base + 1000), "hi"};
  EXPECT_EQ(item.toString(),
            "NOTEITEM id: uuid: u, text: hi, createdAt: 2024-03-05 06:07:08.000, updatedAt: 2024-03-05 06:07:08.001");
}

TEST(Value, PrintsDictInOrder) {
  Dict d;
  set(d, "noteId", std::string("abc"));
  set(d, "emotionScore", 0.5);
  set(d, "n", std::int64_t{3});
  set(d, "whole", 1.0);
  set(d, "noteId", std::string("x"));
  // The second set of noteId replaces "abc" where it stands instead of adding an entry at the end.
  // The double 1.0 keeps its decimal, so it stays distinct from the integer 3.
  EXPECT_EQ(toText(d), "{noteId: x, emotionScore: 0.5, n: 3, whole: 1.0}");
  EXPECT_EQ(find(d, "missing"), nullptr);
}
