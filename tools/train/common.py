# SPDX-License-Identifier: GPL-3.0-or-later
"""Shared training helpers: seeding, optimiser, weight averaging,
length-bucketed batches, figures."""
from __future__ import annotations

import hashlib
import json
import os
import pickle
import random
import shutil
import time
from pathlib import Path

import numpy as np

SEED = 20240611

# Where a run keeps the state of its finished epochs (set by pipeline.py; None: keep nothing).
STATE_DIR: Path | None = None


def seed_everything(seed: int = SEED) -> None:
    import tensorflow as tf
    os.environ["PYTHONHASHSEED"] = str(seed)
    random.seed(seed)
    np.random.seed(seed)
    tf.keras.utils.set_random_seed(seed)
    tf.config.experimental.enable_op_determinism()


def compile_cosine_adam(model, lr: float, total_steps: int, label_smoothing: float, from_logits: bool = False):
    """Adam with a cosine decay over the whole run, cross-entropy on soft or one-hot targets."""
    import tensorflow as tf
    sched = tf.keras.optimizers.schedules.CosineDecay(lr, total_steps, alpha=0.05)
    model.compile(optimizer=tf.keras.optimizers.Adam(sched),
                  loss=tf.keras.losses.CategoricalCrossentropy(from_logits=from_logits,
                                                               label_smoothing=label_smoothing))


class WeightAverage:
    """Mean of a model's weights over the epochs added so far."""

    def __init__(self):
        self._sum, self.count = None, 0

    def add(self, weights) -> None:
        self._sum = weights if self._sum is None else [a + b for a, b in zip(self._sum, weights)]
        self.count += 1

    def mean(self):
        return [a / self.count for a in self._sum]


def length_batches(seqs: list[list[int]], labels, weights, batch: int, rng: random.Random):
    """Batches of sequences of one exact length, so training sees no padding
    and computes exactly what the program's unpadded runs compute."""
    by_len: dict[int, list[int]] = {}
    for i, s in enumerate(seqs):
        by_len.setdefault(len(s), []).append(i)
    batches = []
    for n in sorted(by_len):
        idx = by_len[n]
        rng.shuffle(idx)
        batches += [idx[j:j + batch] for j in range(0, len(idx), batch)]
    rng.shuffle(batches)
    for b in batches:
        yield (np.array([seqs[i] for i in b], dtype=np.int32),
               np.asarray(labels)[b], np.asarray(weights, dtype=np.float32)[b])


def scores(y_true, y_pred, n_classes: int) -> dict:
    y_true, y_pred = np.asarray(y_true), np.asarray(y_pred)
    f1s = []
    per = {}
    for c in range(n_classes):
        tp = int(np.sum((y_pred == c) & (y_true == c)))
        fp = int(np.sum((y_pred == c) & (y_true != c)))
        fn = int(np.sum((y_pred != c) & (y_true == c)))
        p = tp / (tp + fp) if tp + fp else 0.0
        r = tp / (tp + fn) if tp + fn else 0.0
        f = 2 * p * r / (p + r) if p + r else 0.0
        f1s.append(f)
        per[c] = (p, r, f, int(np.sum(y_true == c)))
    return {"accuracy": float(np.mean(y_true == y_pred)), "macro_f1": float(np.mean(f1s)),
            "n": int(len(y_true)), "per_class": per}


def padded_batches(seqs: list[list[int]], labels, weights, batch: int, rng: random.Random, pool: int = 64):
    """Batches of sequences of like length, padded with 0 at the end: for
    models whose padded steps compute exactly nothing (see emotion.py)."""
    order = list(range(len(seqs)))
    rng.shuffle(order)
    batches = []
    for j in range(0, len(order), pool * batch):
        chunk = sorted(order[j:j + pool * batch], key=lambda i: len(seqs[i]))
        batches += [chunk[k:k + batch] for k in range(0, len(chunk), batch)]
    rng.shuffle(batches)
    labels, weights = np.asarray(labels), np.asarray(weights, dtype=np.float32)
    for b in batches:
        n = max(len(seqs[i]) for i in b)
        x = np.zeros((len(b), n), dtype=np.int32)
        for r, i in enumerate(b):
            x[r, :len(seqs[i])] = seqs[i]
        yield x, labels[b], weights[b]


# Seconds that the epochs restored by EpochState.load took in the runs that
# finished them, so that a run that went on reports the whole training time.
_earlier_seconds = 0.0


def take_earlier_seconds() -> float:
    """The restored epochs' seconds since the last call."""
    global _earlier_seconds
    seconds, _earlier_seconds = _earlier_seconds, 0.0
    return seconds


# The models taught by a second teacher (mpnet, after MiniLM), with that teacher's
# share of the targets of the texts that have no label of their own.
SECOND_TEACHER = {"emotion": 1.0, "sentiment": 0.5}


def second_teacher_figures(teachers: dict | None, kind: str) -> dict | None:
    """The mpnet teacher's own figures (teachers.json) for a model it teaches."""
    return (teachers or {}).get(f"{kind}-mpnet") if kind in SECOND_TEACHER else None


def digest(values) -> str:
    """A short hash of an array's values, for the keys of saved runs."""
    return hashlib.sha256(np.ascontiguousarray(values).tobytes()).hexdigest()[:16]


class EpochState:
    """A run's state after each finished epoch (weights, optimiser, weight
    average, random state, figures), so a stopped run goes on from its last
    finished epoch. `key` names everything the run depends on: another key
    starts afresh."""

    def __init__(self, tag: str, key):
        self.key = hashlib.sha256(repr(key).encode()).hexdigest()[:16]
        self.folder = (STATE_DIR / "".join(c if c.isalnum() else "-" for c in tag)) if STATE_DIR else None
        self.earlier, self.started = 0.0, time.time()

    def _ckpt(self, model):
        import tensorflow as tf
        return tf.train.Checkpoint(model=model, optimizer=model.optimizer)

    def load(self, model, average: "WeightAverage", rngs: list[random.Random]) -> tuple[int, list]:
        """Restores the last finished epoch; returns (epochs done, their figures)."""
        if not self.folder or not (self.folder / "state.json").is_file():
            return 0, []
        state = json.loads((self.folder / "state.json").read_text())
        if state["key"] != self.key:
            return 0, []
        where = self.folder / f"epoch{state['epoch']}"
        model.optimizer.build(model.trainable_variables)
        self._ckpt(model).read(str(where / "ckpt")).assert_consumed()
        with open(where / "rest.pkl", "rb") as f:
            rest = pickle.load(f)
        average._sum, average.count = rest["sum"], rest["count"]
        for r, s in zip(rngs, rest["rngs"]):
            r.setstate(s)
        global _earlier_seconds
        self.earlier, self.started = state.get("seconds", 0.0), time.time()
        _earlier_seconds += self.earlier
        return state["epoch"], rest["history"]

    def save(self, epoch: int, model, average: "WeightAverage", rngs: list[random.Random], history: list) -> None:
        if not self.folder:
            return
        where = self.folder / f"epoch{epoch}"
        shutil.rmtree(where, ignore_errors=True)
        where.mkdir(parents=True)
        self._ckpt(model).write(str(where / "ckpt"))
        with open(where / "rest.pkl", "wb") as f:
            pickle.dump({"sum": average._sum, "count": average.count, "rngs": [r.getstate() for r in rngs],
                         "history": history}, f)
        tmp = self.folder / "state.json.tmp"
        seconds = self.earlier + time.time() - self.started
        tmp.write_text(json.dumps({"key": self.key, "epoch": epoch, "seconds": seconds}))
        os.replace(tmp, self.folder / "state.json")
        for old in self.folder.glob("epoch*"):
            if old != where:
                shutil.rmtree(old, ignore_errors=True)
