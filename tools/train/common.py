"""Shared training helpers: seeding, length-bucketed batches, figures."""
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
