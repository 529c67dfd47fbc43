# SPDX-License-Identifier: GPL-3.0-or-later
"""The teachers' probabilities over the transfer set, committed in the
repository so the students can be trained again without a teacher.

The file holds no text: row i belongs to the i-th text of the transfer list
that transfer.py builds from the data folder and a fixed seed, and carries
a 32-bit hash of that text, so a changed list is caught rather than
mislabelled. Probabilities are stored as 16-bit fractions."""
from __future__ import annotations

import hashlib
from pathlib import Path

import numpy as np

DIR = Path(__file__).resolve().parent / "soft_labels"


def text_hash(text: str) -> int:
    return int.from_bytes(hashlib.sha256(text.encode("utf-8")).digest()[:4], "little")


def save(path: Path, texts: list[str], probs: np.ndarray) -> None:
    q = np.round(np.clip(probs, 0, 1) * 65535).astype(np.uint16)
    h = np.array([text_hash(t) for t in texts], dtype=np.uint32)
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as f:
        np.savez_compressed(f, hash=h, probs=q)


def load(path: Path, texts: list[str]) -> np.ndarray:
    """Probabilities for `texts`, in order; fails when the file was made for other texts."""
    z = np.load(path)
    h, q = z["hash"], z["probs"]
    if len(h) != len(texts):
        raise ValueError(f"{path.name}: {len(h)} rows for {len(texts)} texts")
    want = np.array([text_hash(t) for t in texts], dtype=np.uint32)
    bad = np.flatnonzero(h != want)
    if len(bad):
        raise ValueError(f"{path.name}: {len(bad)} rows belong to other texts (first at {bad[0]})")
    p = q.astype(np.float32) / 65535.0
    return p / p.sum(axis=1, keepdims=True)
