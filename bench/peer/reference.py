# SPDX-License-Identifier: GPL-3.0-or-later
"""Python twin of Penwick's classification path: vocabulary reader, splitText,
both tokenizers, softmax/argmax, voting, and the model runs through a TensorFlow
Lite interpreter. It takes the same steps in the same order as the C++ code, so
it serves as the peer in scripts/bench and as a check that both give the same
answers."""
import functools
import re
import sys
from pathlib import Path

import numpy as np

EMOTION_LABELS = ("sadness", "joy", "love", "anger", "fear", "surprise")
SENTIMENT_LABELS = ("NEGATIVE", "POSITIVE")
_NOT_KEPT = re.compile(r"[^A-Za-z0-9']")


def load_vocab(path):
    vocab = {}
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    if text.endswith("\n"):
        text = text[:-1]
    for number, line in enumerate(text.split("\n"), 1):
        fields = line.strip().split(" ")
        if len(fields) < 2:
            raise ValueError(f"{path}:{number}: expected a token and an id")
        vocab[fields[0]] = int(fields[1])
    return vocab


@functools.cache
def _twins():
    """The training tools' twins of the program's word splitting, chunking and
    sentiment windows: one Python copy of those rules."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "train"))
    import twins
    return twins


def split_text(text, diag):
    chunks = _twins().split_text(text)
    if len(chunks) > 1:
        diag("splitText")
    return chunks


class EmotionTokenizer:
    def __init__(self, vocab):
        self.vocab = vocab
        self.pad = vocab["[PAD]"]
        self.sep = vocab["[SEP]"]
        self.cls = vocab.get("[CLS]")
        self.unk = vocab.get("[unk]", vocab.get("[UNK]"))
        # Prefixes longer than the longest key cannot match; skipping them changes nothing.
        self.longest = max(len(k) for k in vocab)

    def word_piece(self, word):
        word = word.lower()
        pieces, start, n = [], 0, len(word)
        while start < n:
            mark = "" if start == 0 else "##"
            end = min(n, start + self.longest - len(mark))
            while end > start:
                candidate = mark + word[start:end]
                if candidate in self.vocab:
                    break
                end -= 1
            if end == start:
                return ["[UNK]"]
            pieces.append(candidate)
            start = end
        return pieces

    def tokenize(self, chunk):
        """The chunk's ids and how many word pieces it holds."""
        slots = []
        if self.cls is not None:
            slots.append(self.cls)
        pieces = 0
        for word in _twins().words(chunk):
            if len(slots) >= 511:
                break
            if not word:
                continue
            for piece in self.word_piece(word):
                if len(slots) >= 511:
                    break
                slots.append(self.vocab.get(piece.lower(), self.unk))
                pieces += 1
        slots.append(self.sep)
        return [i for i in slots if i > 0], pieces


class SentimentTokenizer:
    def __init__(self, vocab):
        self.vocab = vocab
        self.pad = float(vocab["<PAD>"])
        self.start = vocab.get("<START>")
        self.unknown = vocab.get("<UNKNOWN>")

    def tokenize(self, text):
        seq = np.full((1, 256), self.pad, dtype=np.float32)
        slot = 0
        if self.start is not None:
            seq[0, 0] = self.start
            slot = 1
        for word in _twins().words(text):
            if slot >= 256:
                break
            seq[0, slot] = self.vocab.get(_NOT_KEPT.sub("", word.lower()), self.unknown)
            slot += 1
        return seq


def softmax(scores):
    e = np.exp(scores.astype(np.float32))
    total = 0.0
    for v in e:
        total += float(v)
    return e * np.float32(1.0 / total)


def argmax(values):
    m = values.max()
    for i, v in enumerate(values):
        if v == m:
            return i
    return 0


class Model:
    def __init__(self, path):
        from ai_edge_litert.interpreter import Interpreter
        self.interpreter = Interpreter(model_path=str(path), num_threads=1)
        self.input = self.interpreter.get_input_details()[0]["index"]
        self.output = self.interpreter.get_output_details()[0]["index"]

    def attach(self):
        self.interpreter.allocate_tensors()

    def run(self, batch):
        it = self.interpreter
        it.resize_tensor_input(self.input, batch.shape)
        it.allocate_tensors()
        it.set_tensor(self.input, batch)
        it.invoke()
        return it.get_tensor(self.output)[0]


@functools.cache
def _program_runtime():
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "train"))
    import tflite22
    return tflite22, tflite22.Runtime()


class ProgramRuntimeModel:
    """The program's own TensorFlow Lite C library with its default options, so
    that a comparison on it measures only what lies around the model runs."""

    def __init__(self, path):
        tflite22, runtime = _program_runtime()
        self.model = tflite22.Model(runtime, Path(path).read_bytes())

    def attach(self):
        self.model.allocate()

    def run(self, batch):
        return self.model.run(batch)[0]


RUNTIMES = {"litert": Model, "program": ProgramRuntimeModel}


class Classifier:
    def __init__(self, models_dir, diag, runtime="litert"):
        make = RUNTIMES[runtime]
        self.emotion_model = make(models_dir / "emotion_classification.tflite")
        self.sentiment_model = make(models_dir / "sentiment_classification.tflite")
        self.emotion = EmotionTokenizer(load_vocab(models_dir / "emotion_classification.vocab.txt"))
        self.sentiment = SentimentTokenizer(load_vocab(models_dir / "sentiment_classification.vocab.txt"))
        self.diag = diag

    def classify_emotion(self, text):
        chunks = split_text(text, self.diag)
        self.diag("texts: [" + ", ".join(chunks) + "]")
        votes = [0] * 6
        voters = []
        for c, chunk in enumerate(chunks):
            ids, pieces = self.emotion.tokenize(chunk)
            # A chunk without word pieces casts no vote, unless no chunk has any.
            if pieces == 0:
                if c + 1 < len(chunks) or voters:
                    continue
                ids, _ = self.emotion.tokenize(chunks[0])
            probs = softmax(self.emotion_model.run(np.array([ids], dtype=np.int32)))
            j = argmax(probs)
            votes[j] += 1
            voters.append((j, probs.max()))
        self.diag("labelIndexes: [" + ", ".join(map(str, votes)) + "]")
        winner = argmax(np.array(votes, dtype=np.float32))
        kept = [top for j, top in voters if j == winner and top > 0]
        partial = np.zeros(4, dtype=np.float32)
        for i, v in enumerate(kept):
            partial[i % 4] += np.float32(v)
        total = float(partial[0]) + float(partial[1]) + float(partial[2]) + float(partial[3])
        return EMOTION_LABELS[winner], total / len(kept)

    def classify_sentiment(self, text):
        """Over 255 words: the mean of the windows' probabilities; ties go to POSITIVE."""
        outs = [self.sentiment_model.run(self.sentiment.tokenize(w)) for w in _twins().sentiment_windows(text)]
        neg = sum(float(o[0]) for o in outs) / len(outs)
        pos = sum(float(o[1]) for o in outs) / len(outs)
        return ("NEGATIVE", neg) if neg > pos else ("POSITIVE", pos)

    def predict(self, text):
        self.emotion_model.attach()
        self.sentiment_model.attach()
        emotion, emotion_score = self.classify_emotion(text)
        sentiment, sentiment_score = self.classify_sentiment(text)
        return emotion, emotion_score, sentiment, sentiment_score
