# SPDX-License-Identifier: GPL-3.0-or-later
"""Confidence that means what it says: a temperature for a model's scores,
the expected calibration error over ten bins, the reliability table the model
card shows, and the threshold below which the program calls a mood mixed.
numpy only."""
from __future__ import annotations

import numpy as np

BINS = 10


def softmax(z: np.ndarray) -> np.ndarray:
    e = np.exp(z - z.max(axis=1, keepdims=True))
    return e / e.sum(axis=1, keepdims=True)


def nll(logits: np.ndarray, labels: np.ndarray, t: float) -> float:
    p = softmax(logits / t)
    return float(-np.mean(np.log(np.maximum(p[np.arange(len(labels)), labels], 1e-12))))


def fit_temperature(logits: np.ndarray, labels: np.ndarray) -> float:
    """The temperature with the least negative log-likelihood (a search over
    log t, then a finer one around the best)."""
    labels = np.asarray(labels)
    grid = np.exp(np.linspace(np.log(0.3), np.log(8.0), 121))
    best = min(grid, key=lambda t: nll(logits, labels, t))
    fine = best * np.exp(np.linspace(-0.05, 0.05, 41))
    return float(min(fine, key=lambda t: nll(logits, labels, t)))


def set_eces(sets: list[tuple[np.ndarray, np.ndarray]], t: float) -> list[float]:
    """Each set's ECE of its top probability after dividing its logits by t."""
    out = []
    for logits, labels in sets:
        p = softmax(logits / t)
        out.append(ece(p.max(1), p.argmax(1) == np.asarray(labels)))
    return out


def minimax_temperature(sets: list[tuple[np.ndarray, np.ndarray]]) -> float:
    """The temperature whose worst set has the least ECE. Where one number
    cannot calibrate every set, none of them is left far off; with a single
    set it is that set's best."""
    grid = np.exp(np.linspace(np.log(0.3), np.log(8.0), 1201))
    return float(min(grid, key=lambda t: max(set_eces(sets, t))))


def perfect_ece(confidence: np.ndarray, draws: int = 2000, seed: int = 1) -> float:
    """The mean ECE of a perfectly calibrated model with these confidences on
    a set this size: what binning and a small set alone cost."""
    rng = np.random.default_rng(seed)
    confidence = np.asarray(confidence, dtype=float)
    return float(np.mean([ece(confidence, rng.random(len(confidence)) < confidence) for _ in range(draws)]))


def reliability(confidence: np.ndarray, correct: np.ndarray, bins: int = BINS) -> list[dict]:
    """Ten equal bins of confidence: how many, mean confidence, accuracy."""
    confidence, correct = np.asarray(confidence, dtype=float), np.asarray(correct, dtype=float)
    edges = np.linspace(0, 1, bins + 1)
    which = np.clip(np.digitize(confidence, edges[1:-1], right=True), 0, bins - 1)
    rows = []
    for b in range(bins):
        sel = which == b
        rows.append({"low": float(edges[b]), "high": float(edges[b + 1]), "n": int(sel.sum()),
                     "confidence": float(confidence[sel].mean()) if sel.any() else 0.0,
                     "accuracy": float(correct[sel].mean()) if sel.any() else 0.0})
    return rows


def ece(confidence: np.ndarray, correct: np.ndarray, bins: int = BINS) -> float:
    n = len(confidence)
    return float(sum(r["n"] / n * abs(r["confidence"] - r["accuracy"]) for r in reliability(confidence, correct, bins)))


def threshold_table(confidence: np.ndarray, correct: np.ndarray, steps=np.arange(0.30, 0.71, 0.05)) -> list[dict]:
    """For each candidate threshold: the share of entries that would read as
    mixed, and the accuracy above and below it."""
    confidence, correct = np.asarray(confidence), np.asarray(correct, dtype=float)
    out = []
    for t in steps:
        below = confidence < t
        out.append({"threshold": round(float(t), 2), "mixed_share": float(below.mean()),
                    "accuracy_clear": float(correct[~below].mean()) if (~below).any() else 0.0,
                    "accuracy_mixed": float(correct[below].mean()) if below.any() else 0.0})
    return out


def choose_threshold(tables: list[list[dict]]) -> float:
    """The highest threshold at which, on every set, the entries below it are
    right at most half the time while no more than a third of a set reads as
    mixed: below it the top label is no better than a coin toss."""
    best = tables[0][0]["threshold"]
    for i, row in enumerate(tables[0]):
        if all(t[i]["mixed_share"] <= 1 / 3 and (t[i]["mixed_share"] == 0 or t[i]["accuracy_mixed"] <= 0.5)
               for t in tables):
            best = row["threshold"]
    return best


def markdown_reliability(rows: list[dict]) -> str:
    lines = ["| confidence | n | mean confidence | accuracy |", "|---|---|---|---|"]
    for r in rows:
        if r["n"]:
            lines.append(f"| {r['low']:.1f}–{r['high']:.1f} | {r['n']} | {r['confidence']:.3f} | {r['accuracy']:.3f} |")
    return "\n".join(lines)
