# SPDX-License-Identifier: GPL-3.0-or-later
"""Python twins of the program's C++ tokenizers and text chunking.

Training, evaluation and the parity fixture all go through these functions, so
the models learn from exactly the ids the program will feed them. The C++ test
tests/core/tokenizer_parity_test.cpp checks both sides against the same fixture.
"""
from __future__ import annotations

import re

EMOTION_LABELS = ("sadness", "joy", "love", "anger", "fear", "surprise")
SENTIMENT_LABELS = ("NEGATIVE", "POSITIVE")

EMOTION_SLOTS = 512
SENTIMENT_SLOTS = 256
SPLIT_WORD_LIMIT = 256

_NOT_KEPT = re.compile(r"[^A-Za-z0-9']")

# Every Unicode white-space character except the line feed separates words.
SEPARATORS = ("\t\r\x0b\x0c \x85\xa0\u1680" + "".join(chr(c) for c in range(0x2000, 0x200B))
              + "\u2028\u2029\u202f\u205f\u3000")
_SEPARATOR = re.compile("[" + re.escape(SEPARATORS) + "]")
WINDOW_WORDS = SENTIMENT_SLOTS - 1


def words(text: str) -> list[str]:
    """Pieces between separators; consecutive separators give empty pieces."""
    return _SEPARATOR.split(text)


def has_words(text: str) -> bool:
    """False for text of nothing but separators and line feeds."""
    return any(c not in SEPARATORS and c != "\n" for c in text)


def lower(text: str) -> str:
    """Lower-casing as the program does it (full Unicode mapping)."""
    return text.lower()


def load_vocab(path) -> dict[str, int]:
    """Reads a "token id" file the way the program does (later lines win)."""
    vocab: dict[str, int] = {}
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    for line in text.split("\n"):
        line = line.strip()
        if not line:
            continue
        fields = line.split(" ")
        vocab[fields[0]] = int(fields[1])
    return vocab


def write_vocab(path, tokens: list[str]) -> None:
    """Writes tokens with ids 0..n-1, no line break after the last line."""
    for t in tokens:
        if not t or any(c.isspace() for c in t):
            raise ValueError(f"token cannot be stored: {t!r}")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(f"{t} {i}" for i, t in enumerate(tokens)))


# ---------------------------------------------------------------- chunking

def split_lines(text: str) -> list[str]:
    lines = re.split(r"\r\n|\n|\r", text)
    if lines and lines[-1] == "" and re.search(r"(\r\n|\n|\r)$", text):
        lines.pop()
    return lines


def split_text(text: str) -> list[str]:
    """One chunk for up to 256 words ("\r" is a line end here), else one chunk per line."""
    if sum(1 for c in text if c in SEPARATORS and c != "\r") + 1 <= SPLIT_WORD_LIMIT:
        return [text.replace("\n", " ")]
    return split_lines(text)


def sentiment_windows(text: str) -> list[str]:
    """Lines joined by spaces when they hold at most 255 words, else windows of
    at most 255 words cut at line ends where a line fits; blank lines and
    windows of nothing but separators are left out."""
    lines = split_lines(text)
    joined = " ".join(lines)
    if len(words(joined)) <= WINDOW_WORDS:
        return [joined]
    out: list[str] = []
    cur: list[str] = []
    cur_words = 0

    def append(piece: str, n: int) -> None:
        nonlocal cur, cur_words
        if cur_words and cur_words + n > WINDOW_WORDS:
            out.append(" ".join(cur))
            cur, cur_words = [], 0
        cur.append(piece)
        cur_words += n

    for line in lines:
        if not has_words(line):
            continue
        n = len(words(line))
        if n <= WINDOW_WORDS:
            append(line, n)
            continue
        # Cut between words: keep the separators inside each part.
        spans = [m.span() for m in _SEPARATOR.finditer(line)]
        starts = [0] + [e for _, e in spans]
        ends = [b for b, _ in spans] + [len(line)]
        for k in range(0, n, WINDOW_WORDS):
            last = min(k + WINDOW_WORDS, n) - 1
            append(line[starts[k]:ends[last]], last - k + 1)
    if cur_words:
        out.append(" ".join(cur))
    out = [w for w in out if any(words(w))]
    return out or [joined]


# ---------------------------------------------------------------- emotion

def word_piece(word: str, vocab: dict[str, int]) -> list[str]:
    """Greedy longest-match-first WordPiece; an uncuttable word is ["[UNK]"]."""
    rest = lower(word)
    pieces: list[str] = []
    while rest:
        # Continuation prefixes hold the "##" mark plus at least one character.
        shortest = 3 if pieces else 1
        for end in range(len(rest), shortest - 1, -1):
            if rest[:end] in vocab:
                break
        else:
            return ["[UNK]"]
        pieces.append(rest[:end])
        rest = rest[end:]
        if rest:
            rest = "##" + rest
    return pieces


def emotion_ids(chunk: str, vocab: dict[str, int]) -> list[int]:
    """Ids of one chunk: [CLS] pieces [SEP], fill removed, at most 512."""
    return emotion_ids_and_pieces(chunk, vocab)[0]


def emotion_ids_and_pieces(chunk: str, vocab: dict[str, int]) -> tuple[list[int], int]:
    """Ids of one chunk and how many word pieces it holds ([UNK] included)."""
    seq = [vocab["[PAD]"]] * EMOTION_SLOTS
    slot = 0
    if "[CLS]" in vocab:
        seq[0] = vocab["[CLS]"]
        slot = 1
    last = EMOTION_SLOTS - 1
    first = slot
    for word in words(chunk):
        if slot >= last:
            break
        for piece in word_piece(lower(word), vocab):
            if slot >= last:
                break  # the word's remaining pieces are dropped
            piece = lower(piece)
            seq[slot] = vocab[piece] if piece in vocab else vocab["[UNK]"]
            slot += 1
    pieces = slot - first
    seq[slot] = vocab["[SEP]"]
    return [i for i in seq if i > 0], pieces


# ---------------------------------------------------------------- sentiment

def clean_word(word: str) -> str:
    return _NOT_KEPT.sub("", lower(word))


def sentiment_ids(text: str, vocab: dict[str, int]) -> list[int]:
    """256 word ids: <START>, cleaned words, <PAD> fill."""
    seq = [vocab["<PAD>"]] * SENTIMENT_SLOTS
    slot = 0
    if "<START>" in vocab:
        seq[0] = vocab["<START>"]
        slot = 1
    for word in words(text):
        if slot >= SENTIMENT_SLOTS:
            break
        w = clean_word(word)
        seq[slot] = vocab[w] if w in vocab else vocab["<UNKNOWN>"]
        slot += 1
    return seq


# ---------------------------------------------------------------- classify

def classify_emotion(run, text: str, vocab: dict[str, int]) -> tuple[int, float]:
    """The program's emotion classify; run(ids) gives six raw scores. A chunk
    without word pieces casts no vote, unless no chunk has any: then the first
    chunk votes."""
    import numpy as np
    votes = [0] * 6
    tops: list[tuple[int, float]] = []
    chunks = split_text(text)
    for c, chunk in enumerate(chunks):
        ids, pieces = emotion_ids_and_pieces(chunk, vocab)
        last_chance = c + 1 == len(chunks) and not tops
        if pieces == 0 and not last_chance:
            continue
        if pieces == 0:
            ids = emotion_ids(chunks[0], vocab)
        raw = np.asarray(run(ids), dtype=np.float32)
        e = np.exp(raw).astype(np.float32)
        p = (e * np.float32(1.0 / float(np.sum(e.astype(np.float64))))).astype(np.float32)
        j = int(np.argmax(p))
        votes[j] += 1
        tops.append((j, float(p[j])))
    win = int(np.argmax(votes))
    kept = [t for j, t in tops if j == win and t > 0]
    return win, float(np.mean(np.float32(kept)))


def classify_sentiment(run, text: str, vocab: dict[str, int]) -> tuple[int, float]:
    """The program's sentiment classify; run(ids) gives two probabilities.
    Several windows: their mean decides; ties go to POSITIVE."""
    probs = [list(run(sentiment_ids(w, vocab))) for w in sentiment_windows(text)]
    neg = sum(float(p[0]) for p in probs) / len(probs)
    pos = sum(float(p[1]) for p in probs) / len(probs)
    return (0, neg) if neg > pos else (1, pos)
