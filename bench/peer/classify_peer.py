# SPDX-License-Identifier: GPL-3.0-or-later
"""Peer side of the classification benchmark: the Python reference over the
same notes as classify_peer_bench. Prints one JSON object with the best of
three passes over notes.txt, the time per note for each fixed length, and, with
--compare, how many notes got another answer than the C++ results file."""
import argparse
import json
import time
from pathlib import Path

from reference import Classifier

SEPARATOR = "\x1e"


def notes(path):
    return Path(path).read_text(encoding="utf-8").split(SEPARATOR)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", type=Path)
    ap.add_argument("--models", required=True, type=Path)
    ap.add_argument("--compare", type=Path, help="classify_peer_bench --results output")
    ap.add_argument("--passes", type=int, default=3)
    ap.add_argument("--runtime", choices=("litert", "program"), default="litert",
                    help="LiteRT from PyPI, or the program's own TensorFlow Lite C library")
    ap.add_argument("--journal", type=Path,
                    help="classify every unclassified note of this journal, one UPDATE a note (Classify all's peer)")
    args = ap.parse_args()

    devnull = open("/dev/null", "w")
    classifier = Classifier(args.models, lambda line: devnull.write(line + "\n") and devnull.flush(), args.runtime)
    report = {}
    if args.journal:
        import sqlite3
        db = sqlite3.connect(args.journal, isolation_level=None)
        t0 = time.perf_counter()
        rows = db.execute("SELECT uuid, text FROM Note WHERE emotionLabel IS NULL").fetchall()
        for uuid, text in rows:
            e, es, s, ss = classifier.predict(text)
            db.execute("UPDATE Note SET emotionLabel = ?, emotionScore = ?, sentimentLabel = ?, sentimentScore = ?"
                       " WHERE uuid = ?", (e, es, s, ss, uuid))
        report = {"notes": len(rows), "seconds": time.perf_counter() - t0}
        print(json.dumps(report))
        return
    all_notes = notes(args.data / "notes.txt")
    if args.compare:
        ours = [line.split("\t") for line in args.compare.read_text().splitlines()]
        mismatches, examples = 0, []
        for i, (text, row) in enumerate(zip(all_notes, ours)):
            e, es, s, ss = classifier.predict(text)
            same = e == row[0] and s == row[2] and abs(es - float(row[1])) <= 1e-5 and abs(ss - float(row[3])) <= 1e-5
            if not same:
                mismatches += 1
                if len(examples) < 3:
                    examples.append({"note": i, "python": [e, es, s, ss], "cpp": row})
        report["compared"] = len(ours)
        report["mismatches"] = mismatches
        report["examples"] = examples
    else:
        best = None
        for _ in range(args.passes):
            t0 = time.perf_counter()
            for text in all_notes:
                classifier.predict(text)
            elapsed = time.perf_counter() - t0
            best = elapsed if best is None else min(best, elapsed)
        report["notes"] = len(all_notes)
        report["seconds"] = best
        per_length = {}
        for n in (100, 300, 1000, 3000):
            fixed = notes(args.data / f"length_{n}.txt")
            runs = max(1, 30_000 // n)
            t0 = time.perf_counter()
            for i in range(runs):
                classifier.predict(fixed[i % len(fixed)])
            per_length[str(n)] = (time.perf_counter() - t0) / runs
        report["per_note_seconds"] = per_length
    print(json.dumps(report))


if __name__ == "__main__":
    main()
