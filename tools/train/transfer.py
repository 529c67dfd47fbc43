# SPDX-License-Identifier: GPL-3.0-or-later
"""Texts the teachers label for the students: the labelled data, diary-like
copies of it, GoEmotions comments, SST-2 phrases and made-up diary entries of
several sentences (one names the feeling, the others are plain), with emoji,
typos, contractions and negation, and diary entries whose feeling comes
from events (diary_gen.py). Built from a seed, so every run makes the
same list. Needs only the standard library (both virtualenvs import it)."""
from __future__ import annotations

import random

import common
import data
import diary_gen
import sentiment

# Made-up diary entries whose feeling comes from events (diary_gen.py): the
# teachers learn from one batch of them and label another.
TEACHER_DIARIES = 12000
TRANSFER_DIARIES = 40000
# Entries from the wider blocks (diary_more.py) that the students learn with
# their own labels: on made-up entries the teachers agree with those labels.
MORE_DIARIES = 40000
# Changed copies of CARER sentences that only the mpnet emotion teacher labels.
CARER_VARIANTS = 60000

# Plain diary sentences that name no feeling.
PLAIN = [
    "Went to the shop after work.", "The bus was late again.", "Had pasta for dinner.",
    "Mum called this afternoon.", "It rained most of the day.", "I cleaned the kitchen.",
    "Work was the usual meetings.", "We watched a film in the evening.", "I walked the dog twice.",
    "Tomorrow I have to go to the dentist.", "The train was packed.", "I finished the report at six.",
    "Picked up the kids from school.", "My sister came over for tea.", "I read for an hour before bed.",
    "Spent the morning answering emails.", "We had a team call at ten.", "I went for a run by the river.",
    "Paid the bills today.", "The heating is still making that noise.", "Did the laundry.",
    "Lunch was a sandwich at my desk.", "I stayed up too late again.", "We drove to my parents' place.",
    "The cat slept on my chair all day.", "I booked the flights for March.", "Sam texted me about Friday.",
    "Had a long chat with Alex.", "The office was quiet today.", "I tried a new recipe.",
    "Groceries cost more than last week.", "I fixed the bike tyre.", "The meeting ran over.",
    "We got takeaway.", "I went to the gym in the morning.", "Watched the news.", "It snowed a little.",
    "Took the car in for its service.", "I worked from home.", "Called the bank about the card.",
    "My phone battery died on the way home.", "I had coffee with Jo.", "The garden needs weeding.",
    "Class started at nine.", "Handed in my essay.", "Got a parcel from Aunt May.",
    "We played cards after dinner.", "I slept in until ten.", "The landlord came to check the boiler.",
    "Today was Tuesday, nothing special planned.", "I wrote a few pages.", "Walked to town and back.",
]
_TEMPLATES = {
    0: ["I feel so sad today.", "I miss her so much.", "Everything feels empty and hopeless.",
        "I cried in the car.", "I feel really lonely tonight.", "I'm heartbroken.", "I feel miserable."],
    1: ["I feel really happy today.", "What a great day!", "I'm so glad it worked out.",
        "I feel content and calm.", "Honestly I'm thrilled.", "I had so much fun.", "I feel cheerful."],
    2: ["I love him so much.", "I feel so loved and cared for.", "I adore my little family.",
        "I feel so tender towards her.", "I'm so fond of them.", "My heart is full of love for you."],
    3: ["I'm so angry with him.", "This makes me furious.", "I feel irritated by everything.",
        "I was livid after the call.", "I'm fed up and annoyed.", "I feel so bitter about it."],
    4: ["I'm scared about the results.", "I feel anxious all the time.", "I'm terrified of tomorrow.",
        "I feel nervous and shaky.", "I'm worried sick.", "I felt afraid walking home."],
    5: ["I was so surprised!", "I'm amazed it happened.", "I feel stunned.", "What a shock that was!",
        "I couldn't believe my eyes.", "I feel astonished."],
}
EMOJI = {
    0: ["😢", "😭", "💔", "☹️", "😞", "😔", ":("], 1: ["😊", "😀", "😄", "🙂", "🎉", ":)", ":D"],
    2: ["❤️", "😍", "🥰", "💕", "😘", "<3"], 3: ["😡", "😠", "🤬", "😤"],
    4: ["😨", "😰", "😱", "😟"], 5: ["😲", "😮", "🤯", "😯"],
}
_TYPOS = {"the": "teh", "really": "realy", "because": "becuase", "feel": "fel", "tomorrow": "tommorow",
          "definitely": "definately", "friend": "freind", "though": "tho", "you": "u", "and": "n"}


def typo(text: str, rng: random.Random) -> str:
    words = text.split(" ")
    return " ".join(_TYPOS.get(w, w) if rng.random() < 0.5 else w for w in words)


def diary_entry(sentence: str, label: int, rng: random.Random) -> str:
    """A few plain sentences around the one that names the feeling."""
    parts = rng.sample(PLAIN, rng.randint(1, 4))
    parts.insert(rng.randint(0, len(parts)), sentence)
    if rng.random() < 0.3:
        parts.append(rng.choice(EMOJI[label]))
    sep = rng.choice([" ", " ", " ", "\n", "\n\n"])
    return sep.join(parts)


def diary_copy(text: str, label: int, rng: random.Random) -> str:
    """A labelled text typed the way people type, with typos, inside a diary entry."""
    return diary_entry(typo(data.augment(text, rng), rng), label, rng)


def emotion_texts(seed: int = common.SEED, variants: bool = True) -> list[tuple[str, int]]:
    """(text, gold label or -1) the emotion teacher labels: CARER, diary
    entries built around CARER sentences and around the templates, a
    sample of GoEmotions comments, and changed copies of CARER sentences."""
    rng = random.Random(seed + 1)
    carer = data.read_carer("train.txt")
    out = [(e.text, e.label) for e in carer]
    for e in rng.choices(carer, k=8000):
        out.append((diary_copy(e.text, e.label, rng), -1))
    for label, sents in _TEMPLATES.items():
        for _ in range(600):
            s = rng.choice(sents)
            if rng.random() < 0.5:
                s += " " + rng.choice(EMOJI[label])
            out.append((diary_entry(s, label, rng), -1))
    out += [(t, -1) for t in goemotions_sample(seed, 20000)]
    out += [(t, emo) for t, emo, _ in transfer_diaries(seed)]
    if variants:
        out += [(t, -1) for t in carer_variants(CARER_VARIANTS, seed)]
    return out


def changed_copies(base: list[str], n: int, rng: random.Random) -> list[str]:
    """Sentences of `base` with a span cut out now and then, a tenth of the
    words dropped and a tenth swapped for another word of `base`: the same
    feeling in words the student has not seen together."""
    words = sorted({w for t in base for w in t.split(" ")})
    out = []
    for _ in range(n):
        ws = rng.choice(base).split(" ")
        if rng.random() < 0.25:
            k = rng.randint(min(4, len(ws)), len(ws))
            start = rng.randint(0, len(ws) - k)
            ws = ws[start:start + k]
        changed = []
        for w in ws:
            r = rng.random()
            if r < 0.1:
                continue
            changed.append(rng.choice(words) if r < 0.2 else w)
        out.append(" ".join(changed or ws))
    return out


def carer_variants(n: int = CARER_VARIANTS, seed: int = common.SEED) -> list[str]:
    """Changed CARER sentences, half of them typed the way people type."""
    rng = random.Random(seed + 15)
    base = sorted({e.text for e in data.read_carer("train.txt")})
    return [data.augment(t, rng) if rng.random() < 0.5 else t for t in changed_copies(base, n, rng)]


def teacher_diaries(seed: int = common.SEED) -> list[tuple[str, int, int]]:
    return diary_gen.entries(TEACHER_DIARIES, seed + 10)


def transfer_diaries(seed: int = common.SEED) -> list[tuple[str, int, int]]:
    return diary_gen.entries(TRANSFER_DIARIES, seed + 11)


def more_diaries(n: int = MORE_DIARIES, seed: int = common.SEED) -> list[tuple[str, int, int]]:
    return diary_gen.entries(n, seed + 12, wide=True)


def goemotions_sample(seed: int = common.SEED, n: int = 15000) -> list[str]:
    texts = [e.text.replace("\n", " ") for e in data.read_goemotions_all("train.tsv")]
    return random.Random(seed + 4).sample(texts, n)


def sentiment_split():
    """SST-2 split exactly as the sentiment student holds it out."""
    return sentiment.split_sst(data.read_sst2(), sentiment.SentimentConfig.val_share, random.Random(common.SEED))


def sentiment_texts(seed: int = common.SEED) -> list[tuple[str, int]]:
    """(text, gold label or -1) the sentiment teacher labels: SST-2 phrases of
    4+ words outside the held-out sentences, CARER relabelled, diary entries
    and GoEmotions comments."""
    rng = random.Random(seed + 2)
    sst_train, _, _ = sentiment_split()
    long_rows = sorted({(t, l) for t, l in sst_train if len(t.split(" ")) >= 4})
    out = [(data.sst_typed(t, rng), l) for t, l in rng.sample(long_rows, 15000)]
    carer = [e for e in data.read_carer("train.txt") if e.label in sentiment.EMOTION_TO_SENTIMENT]
    out += [(data.augment(e.text, rng), sentiment.EMOTION_TO_SENTIMENT[e.label]) for e in carer]
    for e in rng.sample(carer, 5000):
        out.append((diary_copy(e.text, e.label, rng), -1))
    out += [(t, -1) for t in goemotions_sample(seed)]
    out += [(t, sen) for t, _, sen in transfer_diaries(seed)]
    return out
