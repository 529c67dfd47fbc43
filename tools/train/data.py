# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the public training data in place and prepares the training sets.

Nothing here is written into the repository: the data stays in ../shared/data
(or $PENWICK_DATA) and only the derived models are shipped.
"""
from __future__ import annotations

import csv
import os
import random
import re
from dataclasses import dataclass
from pathlib import Path

from twins import EMOTION_LABELS, SENTIMENT_LABELS

ROOT = Path(__file__).resolve().parents[2]
DATA = Path(os.environ.get("PENWICK_DATA", ROOT.parent / "shared" / "data"))

# GoEmotions labels that mean one of ours without doubt; every label of an
# example must map, and all to the same class, or the example is left out.
GOEMOTIONS_MAP = {
    "sadness": "sadness", "grief": "sadness",
    "joy": "joy",
    "love": "love",
    "anger": "anger",
    "fear": "fear", "nervousness": "fear",
    "surprise": "surprise",
}


@dataclass(frozen=True)
class Example:
    text: str
    label: int
    source: str


def read_carer(name: str) -> list[Example]:
    out = []
    with open(DATA / "emotion" / name, encoding="utf-8") as f:
        for line in f:
            text, label = line.rstrip("\n").rsplit(";", 1)
            out.append(Example(text, EMOTION_LABELS.index(label), "carer"))
    return out


def read_goemotions(name: str) -> list[Example]:
    names = (DATA / "goemotions" / "emotions.txt").read_text(encoding="utf-8").split("\n")
    out = []
    with open(DATA / "goemotions" / name, encoding="utf-8") as f:
        for line in f:
            text, ids, _ = line.rstrip("\n").split("\t")
            if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
                text = text[1:-1].replace('""', '"')
            mapped = {GOEMOTIONS_MAP.get(names[int(i)]) for i in ids.split(",")}
            if len(mapped) == 1 and None not in mapped:
                out.append(Example(text, EMOTION_LABELS.index(mapped.pop()), "goemotions"))
    return out


def read_goemotions_all(name: str) -> list[Example]:
    """Every comment, whatever its labels (label -1): text for the teachers to label."""
    out = []
    with open(DATA / "goemotions" / name, encoding="utf-8") as f:
        for line in f:
            text = line.rstrip("\n").split("\t")[0]
            if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
                text = text[1:-1].replace('""', '"')
            out.append(Example(text, -1, "goemotions"))
    return out


def read_sst2() -> list[tuple[str, int]]:
    with open(DATA / "sentiment" / "sst2" / "train.tsv", encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    return [(r[0].strip(), int(r[1])) for r in rows[1:]]


# ------------------------------------------------------------ typed text

def typed(text: str) -> str:
    """How a person would type a CARER line: capital, "I", final full stop."""
    words = ["I" if w == "i" else w for w in text.split(" ")]
    s = " ".join(words)
    if s:
        s = s[0].upper() + s[1:]
        if not s.endswith("."):
            s += "."
    return s


_SPLIT_CONTRACTIONS = [
    (re.compile(r"\b(do|does|did|is|was|are|were|have|has|had|could|would|should|ca|wo|ai|must|need)n t\b"), r"\1n't"),
    (re.compile(r"\b(can|don|didn|isn|wasn|aren|weren|haven|hasn|hadn|couldn|wouldn|shouldn|doesn|won|ain) t\b"), r"\1't"),
    (re.compile(r"\bi m\b"), "i'm"),
    (re.compile(r"\b(it|that|he|she|there|what|who|let|here|everything|nothing) s\b"), r"\1's"),
    (re.compile(r"\b(i|you|we|they|could|would|should|might) ve\b"), r"\1've"),
    (re.compile(r"\b(i|you|we|they|he|she|it|that) ll\b"), r"\1'll"),
    (re.compile(r"\b(you|we|they) re\b"), r"\1're"),
    (re.compile(r"\b(i|you|we|they|he|she) d\b"), r"\1'd"),
]
_GLUED = {
    "im": "i'm", "ive": "i've", "dont": "don't", "didnt": "didn't", "cant": "can't",
    "isnt": "isn't", "wasnt": "wasn't", "doesnt": "doesn't", "couldnt": "couldn't",
    "wouldnt": "wouldn't", "shouldnt": "shouldn't", "havent": "haven't", "hasnt": "hasn't",
    "arent": "aren't", "werent": "weren't", "thats": "that's", "youre": "you're",
    "theyre": "they're", "ill": "i'll", "id": "i'd", "whats": "what's", "theres": "there's",
}
_ENDINGS = [".", ".", ".", ".", "!", "!!", "...", "?", "", "", ".", "!", " :)", ".."]
_INNER = [",", ",", ",", ".", ";", " -", "...", "!"]


def contractions(text: str, rng: random.Random) -> str:
    for pat, rep in _SPLIT_CONTRACTIONS:
        text = pat.sub(rep, text)
    words = text.split(" ")
    return " ".join(_GLUED[w] if w in _GLUED and w not in ("ill", "id") and rng.random() < 0.8 else w
                    for w in words)


def augment(text: str, rng: random.Random) -> str:
    """A diary-like variant of a lower-case unpunctuated text (same meaning)."""
    if rng.random() < 0.6:
        text = contractions(text, rng)
    words = text.split(" ")
    out = []
    capital_next = rng.random() < 0.8
    for i, w in enumerate(words):
        if w == "i" or w.startswith("i'"):
            if rng.random() < 0.85:
                w = "I" + w[1:]
        if capital_next and w:
            w = w[0].upper() + w[1:]
            capital_next = False
        if rng.random() < 0.01 and w:
            w = w.upper()
        if i < len(words) - 1 and rng.random() < 0.06:
            p = rng.choice(_INNER)
            w += p
            capital_next = p in (".", "!") and rng.random() < 0.7
        out.append(w)
    s = " ".join(out)
    return s + rng.choice(_ENDINGS)


_SST_SPACE_BEFORE = re.compile(r" ([,.!?;:%)]|'s|'re|'ve|'ll|'m|'d|n't)(?= |$)")
_SST_SPACE_AFTER = re.compile(r"(^| )([($]) ")
_SST_BRACKETS = {"-lrb-": "(", "-rrb-": ")"}


def sst_typed(text: str, rng: random.Random) -> str:
    """SST's tokenized text written back the way people type it."""
    words = [_SST_BRACKETS.get(w, w) for w in text.split(" ")]
    s = " ".join(words)
    s = s.replace("ca n't", "can't").replace("wo n't", "won't")
    s = _SST_SPACE_BEFORE.sub(r"\1", s)
    s = _SST_SPACE_AFTER.sub(r"\1\2", s)
    s = s.replace("`` ", '"').replace(" ''", '"')
    if s and rng.random() < 0.7:
        s = s[0].upper() + s[1:]
    s = re.sub(r"\bi\b", "I", s) if rng.random() < 0.8 else s
    return s


DIARY_SETS = {"diary dev": "diary_dev.tsv", "implied dev": "diary_implied_dev.tsv"}


def read_diary(name: str = "diary dev") -> list[tuple[int, int, str]]:
    """A hand-written diary dev set: (emotion, sentiment, text) rows. "diary
    dev" entries often name the feeling; "implied dev" entries never do."""
    rows = []
    with open(Path(__file__).resolve().parent / DIARY_SETS[name], encoding="utf-8") as f:
        next(f)
        for line in f:
            emo, sen, text = line.rstrip("\n").split("\t")
            rows.append((EMOTION_LABELS.index(emo), SENTIMENT_LABELS.index(sen), text))
    return rows
