# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the benchmark inputs from the training texts in the shared data folder,
read in place: a 10 MB corpus (one text per line), 1,000 notes of mixed length
and a few notes of fixed lengths. Notes are separated by the byte 0x1E."""
import argparse
import math
import random
from pathlib import Path

CORPUS_BYTES = 10_000_000
NOTE_COUNT = 1000
LENGTHS = (100, 300, 1000, 3000)
SEPARATOR = "\x1e"


def texts(data: Path):
    def lines(path):
        with open(path, encoding="utf-8", newline="") as f:
            for line in f:
                yield line.rstrip("\r\n")

    out = []
    for name in ("emotion/train.txt", "emotion/val.txt"):
        out += [line.rsplit(";", 1)[0] for line in lines(data / name) if line]
    sst2 = list(lines(data / "sentiment/sst2/train.tsv"))[1:]
    out += [line.split("\t")[0].rstrip() for line in sst2 if line]
    for name in ("goemotions/train.tsv", "goemotions/dev.tsv"):
        out += [line.split("\t")[0] for line in lines(data / name) if line]
    return [t for t in out if t.strip() and "\r" not in t and SEPARATOR not in t]


def corpus(all_texts, rng):
    shuffled = list(all_texts)
    rng.shuffle(shuffled)
    out, size, i = [], 0, 0
    while size < CORPUS_BYTES:
        line = shuffled[i % len(shuffled)]
        out.append(line)
        size += len(line.encode()) + 1
        i += 1
    return out


def note(lines, words, rng):
    """Consecutive corpus texts as the note's lines, cut to exactly `words` words."""
    start = rng.randrange(len(lines))
    picked, count = [], 0
    while count < words:
        line = lines[(start + len(picked)) % len(lines)].split()
        take = line[: words - count]
        picked.append(" ".join(take))
        count += len(take)
    return "\n".join(picked)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True, type=Path, help="the shared data folder")
    ap.add_argument("--out", required=True, type=Path)
    args = ap.parse_args()
    rng = random.Random(8)
    args.out.mkdir(parents=True, exist_ok=True)
    lines = corpus(texts(args.data), rng)
    (args.out / "corpus.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")
    # Word counts spread evenly on a log scale from 10 to 3,000.
    notes = [note(lines, int(math.exp(rng.uniform(math.log(10), math.log(3000)))), rng) for _ in range(NOTE_COUNT)]
    (args.out / "notes.txt").write_text(SEPARATOR.join(notes), encoding="utf-8")
    for n in LENGTHS:
        fixed = [note(lines, n, rng) for _ in range(5)]
        (args.out / f"length_{n}.txt").write_text(SEPARATOR.join(fixed), encoding="utf-8")
    (args.out / "ready").write_text("ok\n")


if __name__ == "__main__":
    main()
