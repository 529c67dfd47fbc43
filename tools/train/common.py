# SPDX-License-Identifier: GPL-3.0-or-later
"""Shared training helpers: seeding, optimiser, weight averaging,
length-bucketed batches, figures."""
from __future__ import annotations

import os
import random

import numpy as np

SEED = 20240611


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
