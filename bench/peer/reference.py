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
_LINE_BREAK = re.compile(r"\r\n|\r|\n")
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


def split_text(text, diag):
    if text.count(" ") + 1 <= 256:
        return [text.replace("\n", " ")]
    diag("splitText")
    lines = _LINE_BREAK.split(text)
    if text.endswith(("\n", "\r")):
        lines.pop()
    return lines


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
        slots = []
        if self.cls is not None:
            slots.append(self.cls)
        for word in chunk.split(" "):
            if len(slots) >= 511:
                break
            if not word:
                continue
            for piece in self.word_piece(word):
                if len(slots) >= 511:
                    break
                slots.append(self.vocab.get(piece.lower(), self.unk))
        slots.append(self.sep)
        return [i for i in slots if i > 0]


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
        for word in text.split(" "):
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
        for chunk in chunks:
            ids = np.array([self.emotion.tokenize(chunk)], dtype=np.int32)
            probs = softmax(self.emotion_model.run(ids))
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
        out = self.sentiment_model.run(self.sentiment.tokenize(text))
        index = 0 if out[0] > out[1] else 1
        return SENTIMENT_LABELS[index], float(out[index])

    def predict(self, text):
        self.emotion_model.attach()
        self.sentiment_model.attach()
        emotion, emotion_score = self.classify_emotion(text)
        sentiment, sentiment_score = self.classify_sentiment(text)
        return emotion, emotion_score, sentiment, sentiment_score
