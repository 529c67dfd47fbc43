# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures for a model folder, each set on its own, through `penwick-cli eval`
(the program's own code path), against the targets; writes the eval files and
a Markdown section for the model card.

    .venv-train/bin/python tools/train/evaluate.py [--models DIR] [--cli PATH] [--out DIR]
"""
from __future__ import annotations

import argparse
import json
import random
import subprocess
from pathlib import Path

import common
import data
import sentiment
import twins

ROOT = Path(__file__).resolve().parents[2]

# (kind, set) -> (figure, least value)
TARGETS = {
    ("emotion", "CARER val"): ("accuracy", 0.94),
    ("emotion", "CARER val, macro-F1"): ("macro_f1", 0.91),
    ("emotion", "diary dev"): ("accuracy", 0.80),
    ("emotion", "implied dev"): ("accuracy", 0.65),
    ("sentiment", "SST-2 held-out sentences"): ("accuracy", 0.88),
    ("sentiment", "diary dev"): ("accuracy", 0.93),
    ("sentiment", "implied dev"): ("accuracy", 0.90),
}
# Typed copies may fall at most this far below the set as given.
TYPED_DROP = 0.01
# The student may fall at most this far below its teacher on the diary sets.
TEACHER_GAP = 0.02


def sets() -> dict[tuple[str, str], list[tuple[str, int]]]:
    val = data.read_carer("val.txt")
    _, _, held = sentiment.split_sst(data.read_sst2(), sentiment.SentimentConfig.val_share, random.Random(common.SEED))
    train_texts = {e.text for e in data.read_carer("train.txt")}
    out = {
        ("emotion", "CARER val"): [(e.text, e.label) for e in val],
        ("emotion", "CARER val, typed"): [(data.typed(e.text), e.label) for e in val],
        ("sentiment", "SST-2 held-out sentences"): [(data.sst_typed(t, random.Random(i)), l)
                                                    for i, (t, l) in enumerate(held)],
        ("sentiment", "CARER val relabelled, typed"): [
            (data.typed(e.text), sentiment.EMOTION_TO_SENTIMENT[e.label]) for e in val
            if e.label in sentiment.EMOTION_TO_SENTIMENT and e.text not in train_texts],
    }
    for name in data.DIARY_SETS:
        diary = data.read_diary(name)
        out[("emotion", name)] = [(t, e) for e, _, t in diary]
        out[("sentiment", name)] = [(t, s) for _, s, t in diary]
    return out


def cli_eval(cli: Path, kind: str, file: Path, models: Path | None) -> dict:
    cmd = [str(cli), "eval", kind, str(file)] + (["--models", str(models)] if models else [])
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.strip().splitlines()
    last = dict(kv.split("=") for kv in out[-1].split(" "))
    return {"accuracy": float(last["accuracy"]), "macro_f1": float(last["macro_f1"]), "n": int(last["n"])}


def cli_labels(cli: Path, texts: list[str], models: Path | None) -> list[tuple[str, str]]:
    """Each text's (emotion, sentiment) through `penwick-cli classify`, for naming diary misses."""
    out = []
    for t in texts:
        cmd = [str(cli), "classify"] + (["--models", str(models)] if models else [])
        res = subprocess.run(cmd, input=t, capture_output=True, text=True, check=True).stdout
        out.append(tuple(res.split(key + ": ")[1].split(",")[0].rstrip("}\n")
                         for key in ("emotionLabel", "sentimentLabel")))
    return out


def evaluate(cli: Path, models: Path | None, out: Path) -> dict:
    out.mkdir(parents=True, exist_ok=True)
    figures = {}
    for (kind, name), rows in sets().items():
        labels = twins.EMOTION_LABELS if kind == "emotion" else twins.SENTIMENT_LABELS
        file = out / f"{kind}-{name.replace(' ', '_').replace(',', '')}.tsv"
        with open(file, "w", encoding="utf-8") as f:
            for t, l in rows:
                f.write(f"{labels[l]}\t{t}\n")
        figures[f"{kind}/{name}"] = cli_eval(cli, kind, file, models)
    misses = {}
    for name in data.DIARY_SETS:
        diary = data.read_diary(name)
        texts = [t for _, _, t in diary]
        got = cli_labels(cli, texts, models)
        for kind, col in (("emotion", 0), ("sentiment", 1)):
            labels = twins.EMOTION_LABELS if kind == "emotion" else twins.SENTIMENT_LABELS
            misses[f"{kind}, {name}"] = [(t, labels[row[col]], g[col]) for t, row, g in zip(texts, diary, got)
                                         if labels[row[col]] != g[col]]
    return {"figures": figures, "diary_misses": misses}


def teacher_figures(teachers: dict | None, kind: str) -> dict:
    """The own figures of the teacher whose probabilities the texts only a
    teacher labels carry: the mpnet teacher's for a model it teaches."""
    return common.second_teacher_figures(teachers, kind) or (teachers or {}).get(kind) or {}


def missed_targets(figures: dict, teachers: dict | None = None) -> list[str]:
    """Every target missed: the least figures, typed copies against the set
    as given, and the diary sets against the teacher (teachers.json figures)."""
    out = []
    for (kind, name), (fig, least) in TARGETS.items():
        key = f"{kind}/{name.replace(', macro-F1', '')}"
        value = figures[key][fig]
        if value < least:
            out.append(f"{kind}, {name}: {value:.4f} (target {least})")
    given, typed = figures["emotion/CARER val"], figures["emotion/CARER val, typed"]
    for fig in ("accuracy", "macro_f1"):
        if given[fig] - typed[fig] > TYPED_DROP:
            out.append(f"emotion, CARER val typed: {fig} {typed[fig]:.4f} against {given[fig]:.4f} as given "
                       f"(at most {TYPED_DROP} lower)")
    for kind in ("emotion", "sentiment"):
        for name in data.DIARY_SETS:
            teacher = teacher_figures(teachers, kind).get(name)
            if teacher is not None and teacher - figures[f"{kind}/{name}"]["accuracy"] > TEACHER_GAP:
                out.append(f"{kind}, {name}: {figures[f'{kind}/{name}']['accuracy']:.4f} against the teacher's "
                           f"{teacher:.4f} (at most {TEACHER_GAP} lower)")
    return out


TEACHER_SET_NAMES = {"CARER val": "CARER val", "SST-2 held-out sentences": "SST-2 held-out sentences",
                     "diary dev": "diary dev", "implied dev": "implied dev"}


def markdown(result: dict, teachers: dict | None = None) -> str:
    lines = ["| model | set | n | accuracy | macro-F1 | teacher |", "|---|---|---|---|---|---|"]
    for key, f in result["figures"].items():
        kind, name = key.split("/")
        t = teacher_figures(teachers, kind).get(name)
        lines.append(f"| {kind} | {name} | {f['n']} | {100 * f['accuracy']:.2f} % | {f['macro_f1']:.4f} | "
                     + (f"{100 * t:.2f} % |" if t is not None else "— |"))
    missed = missed_targets(result["figures"], teachers)
    lines += ["", "Targets missed: " + ("; ".join(missed) if missed else "none") + "."]
    return "\n".join(lines)


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--models", help="model folder (default: the shipped assets/models)")
    ap.add_argument("--cli", default=str(ROOT / "build" / "penwick-cli"))
    ap.add_argument("--out", default=str(ROOT / "build-train" / "eval-shipped"))
    args = ap.parse_args()
    models = Path(args.models).resolve() if args.models else None
    result = evaluate(Path(args.cli), models, Path(args.out))
    (Path(args.out) / "figures.json").write_text(json.dumps(result, indent=1, ensure_ascii=False))
    print(markdown(result))
    for kind, rows in result["diary_misses"].items():
        print(f"\n{kind} diary misses ({len(rows)}):")
        for t, want, got in rows:
            print(f"- {want} → {got}: {t}")


if __name__ == "__main__":
    main()
