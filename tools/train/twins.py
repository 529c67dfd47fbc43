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

def split_text(text: str) -> list[str]:
    """One chunk for up to 256 space-cut words, else one chunk per line."""
    if len(text.split(" ")) <= SPLIT_WORD_LIMIT:
        return [text.replace("\n", " ")]
    lines = re.split(r"\r\n|\n|\r", text)
    if lines and lines[-1] == "" and re.search(r"(\r\n|\n|\r)$", text):
        lines.pop()
    return lines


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
    seq = [vocab["[PAD]"]] * EMOTION_SLOTS
    slot = 0
    if "[CLS]" in vocab:
        seq[0] = vocab["[CLS]"]
        slot = 1
    last = EMOTION_SLOTS - 1
    for word in chunk.split(" "):
        if slot >= last:
            break
        for piece in word_piece(lower(word), vocab):
            if slot >= last:
                break  # the word's remaining pieces are dropped
            piece = lower(piece)
            seq[slot] = vocab[piece] if piece in vocab else vocab["[UNK]"]
            slot += 1
    seq[slot] = vocab["[SEP]"]
    return [i for i in seq if i > 0]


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
    for word in text.split(" "):
        if slot >= SENTIMENT_SLOTS:
            break
        w = clean_word(word)
        seq[slot] = vocab[w] if w in vocab else vocab["<UNKNOWN>"]
        slot += 1
    return seq
