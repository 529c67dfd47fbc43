# SPDX-License-Identifier: GPL-3.0-or-later
"""Chooses the shipped files' temperatures again without training: runs both
files on the program's TensorFlow Lite runtime over the diary dev sets, folds
the new temperature into each file's last layer, rewrites the calibration
section of the model card, the fixtures and the manifest, and prints the
mixed-mood threshold for `kClearMoodScore`.

    .venv-train/bin/python tools/train/recalibrate.py [--dry-run]
"""
from __future__ import annotations

import argparse
import re
import subprocess

import numpy as np

import calibration
import convert
import data
import evaluate
import model_card
import pipeline
import refresh_fixtures
import tflite22
import twins

CARD = pipeline.ASSETS / "MODEL_CARD.md"
FILES = {"emotion": "emotion_classification", "sentiment": "sentiment_classification"}
# The set beside the diary sets in each model's table.
OTHER_SET = {"emotion": "CARER val", "sentiment": "SST-2 held-out sentences"}


def shipped_temperature(card: str, kind: str) -> float:
    """The temperature already folded into the shipped file, as the card says."""
    m = re.search(rf"### {kind.capitalize()}: temperature ([0-9.]+)", card)
    if not m:
        raise SystemExit(f"the card names no {kind} temperature")
    return float(m.group(1))


def logits_of(kind: str, model: tflite22.Model, vocab):
    """Each text's logits through the program's path (one chunk or window a
    text: the diary entries are one line each)."""
    def run(texts: list[str]) -> np.ndarray:
        out = []
        for t in texts:
            seen = []
            if kind == "emotion":
                twins.classify_emotion(lambda ids: seen.append(model.run(np.array([ids], dtype=np.int32))[0])
                                       or seen[-1], t, vocab)
                out.append(seen[0])
            else:
                twins.classify_sentiment(lambda ids: seen.append(model.run(np.array([ids], dtype=np.float32))[0])
                                         or seen[-1], t, vocab)
                out.append(np.log(np.maximum(seen[0], 1e-30)))
            if len(seen) != 1:
                raise SystemExit(f"a diary entry ran {len(seen)} times: the temperature needs one run an entry")
        return np.array(out)
    return run


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--dry-run", action="store_true", help="print the figures, change nothing")
    args = ap.parse_args()
    rt = tflite22.Runtime()
    card = CARD.read_text(encoding="utf-8")
    others = evaluate.sets()
    report: dict = {"runtime": rt.version}
    new_bytes = {}
    for kind, stem in FILES.items():
        vocab = twins.load_vocab(pipeline.ASSETS / f"{stem}.vocab.txt")
        old = (pipeline.ASSETS / f"{stem}.tflite").read_bytes()
        was = shipped_temperature(card, kind)
        scaled: list[bytes] = []
        cal = pipeline.calibrate(kind, logits_of(kind, tflite22.Model(rt, old, threads=1), vocab),
                                 lambda f: scaled.append(convert.scale_last_layer(old, f)), pipeline.log)
        new_bytes[kind] = scaled[0]
        m = tflite22.Model(rt, scaled[0], threads=1)
        classify = pipeline.classify_emotion if kind == "emotion" else pipeline.classify_sentiment
        report[kind] = {"calibration": {
            "temperature": was * cal["temperature"],
            "crossed": {k: dict(v, temperature_from_other=was * v["temperature_from_other"])
                        for k, v in cal["crossed"].items()},
            "sets": pipeline.reliability_tables(kind, lambda t: classify(m, t, vocab),
                                                {OTHER_SET[kind]: others[(kind, OTHER_SET[kind])],
                                                 **pipeline.diary_sets(kind)})}}
    report["mixed_threshold"] = calibration.choose_threshold(
        [v["thresholds"] for k, v in report["emotion"]["calibration"]["sets"].items() if k in data.DIARY_SETS])
    section = "\n".join(model_card.calibration_section(report)).strip("\n")
    print(section)
    print(f"\nkClearMoodScore = {report['mixed_threshold']:.2f}")
    if args.dry_run:
        return
    for kind, stem in FILES.items():
        (pipeline.ASSETS / f"{stem}.tflite").write_bytes(new_bytes[kind])
    start = card.index("## Calibration")
    # The section ends where the pipeline's list of misses or the next section starts.
    end = min(i for i in (card.find("\nThe pipeline's own checks missed", start), card.index("\n## Speed", start))
              if i >= 0)
    CARD.write_text(card[:start] + section + "\n\n" + card[end:], encoding="utf-8")
    refresh_fixtures.main()
    subprocess.run([str(pipeline.ROOT / "scripts" / "model-manifest")], check=True)


if __name__ == "__main__":
    main()
