#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a made-up journal as a Penwick JSON export, for screenshots and for
trying the window by hand: penwick-cli import the file into a throwaway
XDG_DATA_HOME.

    tools/sample/sample_journal.py OUT.json [--entries N] [--days D] [--seed S]

Entries spread over the D days before today, some days with none and some
with two; most carry labels as if classified. A few more stand on today's date
in earlier years, for the dashboard's "On this day"."""
import argparse
import datetime as dt
import json
import random

ENTRIES = [
    ("Walked to the river before work. The light on the water made the whole morning feel lighter.", "joy", "POSITIVE"),
    ("Could not sleep again. Kept going over the meeting and what I should have said.", "fear", "NEGATIVE"),
    ("Dinner with Sam and the kids. We laughed about the burnt pie until we cried.", "joy", "POSITIVE"),
    ("Grandad's birthday would have been today. Made his soup and sat with the photos for a while.", "sadness", "NEGATIVE"),
    ("The landlord kept the whole deposit without a word of explanation. I am fuming.", "anger", "NEGATIVE"),
    ("A parcel from an old friend, with a letter in her handwriting. Did not expect that at all.", "surprise", "POSITIVE"),
    ("Quiet Sunday. Read on the sofa, made bread, rang Mum.\nNothing special and that was fine.", "joy", "POSITIVE"),
    ("Ella held my hand on the way to school and told me I am her best friend.", "love", "POSITIVE"),
    ("The results come tomorrow and my stomach has been in knots all evening.", "fear", "NEGATIVE"),
    ("Missed the train, spilled coffee on my shirt, and the printer jammed twice. Long day.", "anger", "NEGATIVE"),
    ("Passed the driving test on the second try. Drove the long way home just because I could.", "joy", "POSITIVE"),
    ("The house is very quiet since the dog died. I keep listening for her at the door.", "sadness", "NEGATIVE"),
    ("Anniversary. Fifteen years and he still brings me tea in bed.", "love", "POSITIVE"),
    ("Started the garden plan: beans along the fence, tomatoes by the wall. #garden", None, None),
    ("Team meeting went better than I feared; they liked the proposal. #work", "joy", "POSITIVE"),
    ("Rain all day. Tidied the drawers and listened to old records.", "sadness", "NEGATIVE"),
]


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--entries", type=int, default=40)
    ap.add_argument("--days", type=int, default=60)
    ap.add_argument("--seed", type=int, default=7)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    today = dt.datetime.now(dt.timezone.utc).replace(hour=20, minute=0, second=0, microsecond=0)
    # Today's date at 19:30 local time, in earlier years (a 29 February has none).
    evening = dt.datetime.now().astimezone().replace(hour=19, minute=30, second=0, microsecond=0)
    earlier = []
    for years in (1, 2, 4):
        try:
            earlier.append(evening.replace(year=evening.year - years).astimezone(dt.timezone.utc))
        except ValueError:
            pass
    notes = []
    for i in range(a.entries + len(earlier)):
        text, emotion, sentiment = ENTRIES[i % len(ENTRIES)]
        if i < a.entries:
            when = today - dt.timedelta(days=rng.randrange(a.days), hours=rng.randrange(12), minutes=rng.randrange(60))
        else:
            when = earlier[i - a.entries]
        stamp = when.strftime("%Y-%m-%d %H:%M:%S.000Z")
        notes.append({
            "uuid": f"sample-{i:05d}", "createdAt": stamp, "updatedAt": stamp, "text": text, "title": None,
            "sentimentLabel": sentiment, "sentimentScore": round(rng.uniform(0.6, 0.99), 4) if sentiment else None,
            "emotionLabel": emotion, "emotionScore": round(rng.uniform(0.5, 0.98), 4) if emotion else None,
            "actualSentimentLabel": None, "actualEmotionLabel": None,
            "predictionUpdatedAt": stamp if emotion else None,
        })
    with open(a.out, "w", encoding="utf-8") as f:
        json.dump(notes, f, ensure_ascii=False, indent=0)


if __name__ == "__main__":
    main()
