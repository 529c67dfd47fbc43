# SPDX-License-Identifier: GPL-3.0-or-later
"""Diary sentences that turn a feeling word around ("I'm not happy at all",
"I don't feel angry anymore"), with the labels a reader gives them. The
teachers, trained on texts where the feeling word decides, often miss these,
so the students learn them from these labels directly. Built from a seed."""
from __future__ import annotations

import random

# A feeling word and the emotion it names.
_POSITIVE = {"happy": 1, "glad": 1, "cheerful": 1, "excited": 1, "content": 1, "pleased": 1, "relaxed": 1,
             "hopeful": 1, "loved": 2, "cared for": 2, "appreciated": 2}
_NEGATIVE = {"sad": 0, "lonely": 0, "upset": 0, "down": 0, "miserable": 0, "angry": 3, "annoyed": 3,
             "furious": 3, "irritated": 3, "scared": 4, "anxious": 4, "worried": 4, "nervous": 4, "afraid": 4}
_OPENERS = ["", "", "Honestly, ", "To be honest ", "Today ", "Tonight ", "Right now "]

# (pattern, whether the word is positive, the reader's emotion or None for
# "the opposite of the word").
_NOT_POSITIVE = [
    "I'm not {w} at all.", "I don't feel {w} anymore.", "I am not {w}.", "I wasn't {w} today.",
    "I haven't felt {w} in weeks.", "I'm not {w}, not even a little.", "Nothing made me feel {w} today.",
    "I can't remember the last time I felt {w}.", "I don't feel {w}, I feel empty.",
    "I'm really not {w} about any of it.", "I never feel {w} these days.",
]
_NOT_NEGATIVE = [
    "I'm not {w} anymore.", "I don't feel {w} anymore.", "I'm no longer {w}.", "I wasn't {w} at all, it went fine.",
    "I'm not {w}, I'm actually relieved.", "I don't feel {w} now, things are better.",
    "For once I'm not {w}.", "I thought I'd be {w} but I'm fine, really good actually.",
    "I'm not {w} about it any more, I feel calm.", "Not {w} at all today, it was a good day.",
]
_AFTER = ["", "", " It's been a long week.", " Things are different now.", " I just wanted to write that down."]


def sentences(n: int, seed: int) -> list[tuple[str, int, int]]:
    """n (text, emotion, sentiment) triples. Negated positive words read as
    sadness / NEGATIVE; negated negative words read as joy / POSITIVE."""
    rng = random.Random(seed)
    out = []
    for k in range(n):
        negate_positive = k % 2 == 0
        words = _POSITIVE if negate_positive else _NEGATIVE
        w = rng.choice(sorted(words))
        pattern = rng.choice(_NOT_POSITIVE if negate_positive else _NOT_NEGATIVE)
        text = rng.choice(_OPENERS) + pattern.format(w=w)
        text = text[0].upper() + text[1:]
        if rng.random() < 0.3:
            text = text.replace("I'm", "Im" if rng.random() < 0.3 else "I am").replace("don't", "dont" if rng.random() < 0.3 else "do not")
        if rng.random() < 0.3:
            text = text.lower()
        text += rng.choice(_AFTER)
        out.append((text, 0, 0) if negate_positive else (text, 1, 1))
    return out
