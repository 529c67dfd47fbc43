# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every benchmark of scripts/bench and prints one table, also written to
bench/RESULTS.md. Each peer comparison runs both sides on the same inputs,
pinned to the same core, in alternating rounds, and keeps each side's best."""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
PY = sys.executable


class Table:
    def __init__(self):
        self.rows = []
        self.notes = []

    def add(self, what, penwick, peer="", ratio="", goal="", verdict=""):
        self.rows.append((what, penwick, peer, ratio, goal, verdict))
        print(f"  {what}: {penwick} {('| ' + peer) if peer else ''} {ratio} {verdict}", flush=True)

    def note(self, text):
        self.notes.append(text)
        print(f"  note: {text}", flush=True)

    def markdown(self):
        head = "| Benchmark | Penwick | Peer | Ratio | Goal | Met |\n|---|---|---|---|---|---|\n"
        return head + "".join("| " + " | ".join(r) + " |\n" for r in self.rows)


def pinned(cpu, cmd):
    return ["taskset", "-c", str(cpu)] + [str(c) for c in cmd]


def run(cmd, env=None, check=True):
    res = subprocess.run([str(c) for c in cmd], env=env, capture_output=True, text=True)
    if check and res.returncode != 0:
        # The program's last word (e.g. a model on a stock kernel) goes into the table's row.
        why = (res.stderr.strip().splitlines() or [""])[-1]
        args = [str(c) for c in cmd]
        args = args[3:] if args[0] == "taskset" else args
        name = Path(args[1] if args[0] == PY and len(args) > 1 else args[0]).name
        raise RuntimeError(f"{name} failed ({res.returncode}): {why}\n"
                           f"{' '.join(map(str, cmd))}\n{res.stdout[-2000:]}{res.stderr[-2000:]}")
    return res


def gbench(cmd, env, flags=()):
    """Runs a Google Benchmark program; returns its per-run entries (no aggregates)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        run(cmd + [f"--benchmark_out={out.name}", "--benchmark_out_format=json", *flags], env=env)
        data = json.load(open(out.name))
    return [b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]


def seconds(entry):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry.get("time_unit", "ns")]
    return entry["real_time"] * scale


def fmt_time(s):
    if s >= 1:
        return f"{s:.2f} s"
    if s >= 1e-3:
        return f"{s * 1e3:.1f} ms"
    return f"{s * 1e6:.0f} µs"


def verdict(ok):
    return "yes" if ok else "**no**"


def wordpiece(t, args, env):
    print("WordPiece tokenization", flush=True)
    exe = args.build / "bench/wordpiece_peer_bench"
    vocab = ROOT / "assets/models/emotion_classification.vocab.txt"
    ids = args.data / "cpp_ids.bin"
    run([exe, "--ids", ids], env=env)
    parity = json.loads(run([PY, HERE / "wordpiece_peer.py", "--data", args.data, "--vocab", vocab, "--compare", ids],
                            env=env).stdout)
    ours, theirs, size = [], [], None
    for _ in range(args.rounds):
        ours += [seconds(b) for b in gbench(pinned(args.cpu, [exe]), env)]
        peer = json.loads(run(pinned(args.cpu, [PY, HERE / "wordpiece_peer.py", "--data", args.data, "--vocab", vocab]),
                              env=env).stdout)
        theirs.append(peer["seconds"])
        size = peer["bytes"]
    a, b = min(ours), min(theirs)
    mb = size / 1e6
    t.add(f"WordPiece, {mb:.0f} MB corpus ({parity['compared']:,} lines), emotion vocabulary",
          f"{fmt_time(a)} ({mb / a:.1f} MB/s)", f"HF tokenizers {fmt_time(b)} ({mb / b:.1f} MB/s)",
          f"{b / a:.1f}×", "≥ 2×", verdict(b / a >= 2))
    t.add("WordPiece ids equal to HF tokenizers", f"{parity['compared'] - parity['mismatches']:,} of "
          f"{parity['compared']:,} lines", "", "", "all", verdict(parity["mismatches"] == 0))
    for ex in parity["examples"]:
        t.note(f"WordPiece mismatch on line {ex['line']}: {ex['text']!r}: HF {ex['hf']} vs ours {ex['cpp']}")


def classification(t, args, env):
    """Against the Python reference twice: on LiteRT from PyPI (the peer a user could
    pick) and on the program's own TensorFlow Lite library, where the model runs
    cost the same on both sides and the ratio shows what lies around them."""
    print("End-to-end classification", flush=True)
    exe = args.build / "bench/classify_peer_bench"
    models = ROOT / "assets/models"
    results = args.data / "cpp_results.tsv"
    # Fails (and so does this step) when an operator fell back to a stock kernel.
    kernels = json.loads(run([exe, "--kernels"], env=env).stdout)
    t.add("Operators on our own kernels", "; ".join(f"{m}: {', '.join(sorted(ops))}" for m, ops in kernels.items()),
          "", "", "LSTM, reductions", verdict(all(kernels.values())))
    run([exe, "--results", results], env=env)

    def peer(runtime, *extra):
        return json.loads(run(pinned(args.cpu, [PY, HERE / "classify_peer.py", "--data", args.data, "--models",
                                                models, "--runtime", runtime, *extra]), env=env).stdout)

    runtimes = {"litert": "Python + LiteRT", "program": "Python + the same TF Lite 2.2.0"}
    ours, per_len_ours = [], {}
    theirs = {r: [] for r in runtimes}
    per_len_theirs = {r: {} for r in runtimes}
    for _ in range(args.rounds):
        for b in gbench(pinned(args.cpu, [exe]), env, ["--benchmark_min_time=0.5"]):
            if b["name"].startswith("BM_ClassifyNotes"):
                ours.append(seconds(b))
            else:
                n = b["name"].split("/")[1]
                per_len_ours[n] = min(per_len_ours.get(n, 1e9), seconds(b))
        for r in runtimes:
            report = peer(r)
            theirs[r].append(report["seconds"])
            for n, s in report["per_note_seconds"].items():
                per_len_theirs[r][n] = min(per_len_theirs[r].get(n, 1e9), s)
    a = min(ours)
    for r, name in runtimes.items():
        b = min(theirs[r])
        t.add(f"Classification, 1,000 notes of 10–3,000 words (emotion + sentiment)", fmt_time(a),
              f"{name} {fmt_time(b)}", f"{b / a:.1f}×", "≥ 2×", verdict(b / a >= 2))
    for r, name in runtimes.items():
        parity = peer(r, "--compare", results)
        t.add(f"Same labels and scores as {name}", f"{parity['compared'] - parity['mismatches']:,} of "
              f"{parity['compared']:,} notes", "", "", "all", verdict(parity["mismatches"] == 0))
        for ex in parity["examples"]:
            t.note(f"classification mismatch ({name}) on note {ex['note']}: Python {ex['python']} vs ours {ex['cpp']}")
    limits = {"100": (50e-3, "≤ 50 ms"), "3000": (1.0, "≤ 1 s")}
    for n in ("100", "300", "1000", "3000"):
        o = per_len_ours[n]
        goal, ok = (limits[n][1], verdict(o <= limits[n][0])) if n in limits else ("", "")
        t.add(f"Classification, one note of {int(n):,} words", f"{fmt_time(o)} ({o / int(n) * 1e6:.1f} µs/word)",
              " / ".join(fmt_time(per_len_theirs[r][n]) for r in runtimes),
              " / ".join(f"{per_len_theirs[r][n] / o:.1f}×" for r in runtimes), goal, ok)
    growth = per_len_ours["3000"] / per_len_ours["300"]
    t.note(f"time per note grows {growth:.1f}× from 300 to 3,000 words (10× the words): linear in the length "
           "once a note is cut into lines; up to 256 words a note is one chunk, above that one model run per line")
    t.note("one-note rows give the peer as LiteRT / the same TF Lite 2.2.0")


def import_rows(t, args, env):
    """The import issue's own benchmark (penwick-cli import end to end), its figures
    against its goals: median time, linear growth, peak memory."""
    import statistics

    exe = args.build / "bench/import_bench"
    if not exe.exists():
        t.add("Import through penwick-cli", "not built yet (no import benchmark)")
        return
    print("Import", flush=True)
    runs = gbench([exe], env, ["--benchmark_filter=BM_CliImport"])
    times, last = {}, {}
    for b in runs:
        n = int(b["name"].split("/")[1])
        times.setdefault(n, []).append(seconds(b))
        last[n] = b
    median = {n: statistics.median(v) for n, v in times.items()}
    for n in sorted(median):
        b = last[n]
        memory = ""
        if "peak_over_store_per_file" in b:
            memory = (f", peak {b['peak_MiB']:.0f} MiB = store {b['store_MiB']:.0f} MiB + "
                      f"{b['peak_over_store_per_file']:.1f} × the {b['file_MiB']:.0f} MiB file")
        goal, ok = ("≤ 3 s", median[n] <= 3) if n == 10000 else ("", None)
        t.add(f"Import of {n:,} rows into 10,000 stored notes (penwick-cli import, median of {len(times[n])})",
              f"{fmt_time(median[n])} ({n / median[n]:,.0f} rows/s){memory}", "", "", goal,
              "" if ok is None else verdict(ok))
        if "peak_over_store_per_file" in b:
            over = b["peak_over_store_per_file"]
            t.add(f"Import of {n:,} rows: peak memory over the store's own, per file size", f"{over:.1f}×", "", "",
                  "≤ 3×", verdict(over <= 3))
    if 10000 in median and 100000 in median:
        r = median[100000] / median[10000]
        t.add("Import time, 100,000 rows over 10,000 rows", f"{r:.1f}×", "", "", "≤ 10×", verdict(r <= 10))


def saves_during_import(t, args, env):
    """The window's saves while penwick-cli imports 100,000 rows into the same
    journal (its own process): time for a save to land, and the log's size."""
    exe = args.build / "bench/save_during_import_bench"
    if not exe.exists():
        t.add("Saves during an import", "not built yet (no save-during-import benchmark)")
        return
    print("Saves during an import", flush=True)
    for b in gbench([exe], env):
        t.add(f"Window saves during a 100,000-row import ({b['import_s']:.0f} s, {b['saves']:.0f} saves)",
              f"median {b['save_ms_median']:.0f} ms, longest {b['save_ms_max']:.0f} ms", "", "", "≤ 2 s",
              verdict(b["save_ms_max"] <= 2000))
        t.add(f"Write-ahead log during that import of {b['data_MB']:.0f} MB of CSV", f"at most {b['log_MB_max']:.1f} MB",
              "", "", "a few MB", verdict(b["log_MB_max"] <= 16))


def export_journal(t, args, env):
    """Taking a journal of 10,000 notes of about 600 characters out: both export
    forms written whole (copy of the notes, write, sync, rename), the JSON read
    back, and a backup of its database."""
    exe = args.build / "bench/export_bench"
    if not exe.exists():
        t.add("Export and backup", "not built yet (no export benchmark)")
        return
    print("Export and backup", flush=True)
    names = {"BM_ExportCsv": "Export of 10,000 notes as CSV", "BM_ExportJson": "Export of 10,000 notes as JSON",
             "BM_ReadJsonExport": "Reading that JSON export back (before storing)",
             "BM_Backup": "Backup of a 10,000-note journal (online backup, integrity check, sync)"}
    for b in gbench([exe], env):
        size = f", {b['MB']:.1f} MB" if "MB" in b else ""
        t.add(names.get(b["name"], b["name"]), fmt_time(seconds(b)) + size)


def encryption(t, args, env):
    """The same 10,000-note journal with and without a passphrase, in one run:
    each figure is the best of five runs of each."""
    exe = args.build / "bench/encryption_bench"
    if not exe.exists():
        t.add("Journal with a passphrase", "not built yet (no encryption benchmark)")
        return
    print("Encryption", flush=True)
    best = {}
    for b in gbench([exe], env):
        name = b["name"].split("/iterations")[0].split("/repeats")[0]
        best[name] = min(best.get(name, float("inf")), seconds(b))
    rows = [("BM_Open", "Opening a journal of 10,000 notes (every note read)"),
            ("BM_SearchKeystroke", "A search keystroke in 10,000 notes"),
            ("BM_TextSave", "A text save"),
            ("BM_Import", "Import of 10,000 rows into 10,000 stored notes (penwick-cli's path)"),
            ("BM_ExportCsv", "Export of 10,000 notes as CSV (opening the journal included)"),
            ("BM_Backup", "Backup of 10,000 notes (online backup, integrity check, sync)")]
    for name, what in rows:
        plain, locked = best.get(name + "/0"), best.get(name + "/1")
        if plain is None or locked is None:
            continue
        ratio = locked / plain
        goal = "" if name == "BM_Backup" else "≤ 1.3×"
        t.add(f"{what}: with a passphrase / without", f"{fmt_time(locked)} / {fmt_time(plain)}", "",
              f"{ratio:.2f}×", goal, "" if not goal else verdict(ratio <= 1.3))
    if "BM_Unlock" in best:
        t.add("Unlocking a journal (Argon2id, 256 MiB, 2 passes; best of 5)", fmt_time(best["BM_Unlock"]), "", "",
              "≈ 0.5 s", verdict(0.25 <= best["BM_Unlock"] <= 1.0))


def journal(args, env, notes):
    """A data home whose journal holds `notes` notes of about 500 characters with
    predictions, made once: the program creates the database, then the rows go in
    with one transaction."""
    import random
    import sqlite3
    import uuid as uuidlib

    home = args.data / f"journal-{notes}"
    ready = home / "ready"
    if ready.exists():
        return home
    subprocess.run(["rm", "-rf", str(home)], check=True)
    home.mkdir(parents=True)
    run([args.build / "penwick-cli", "import", empty_csv(args)], env=dict(env, XDG_DATA_HOME=str(home)))
    db = sqlite3.connect(next(home.rglob("default.sqlite")))
    rng = random.Random(notes)
    lines = (args.data / "corpus.txt").read_text(encoding="utf-8").splitlines()
    labels = ("sadness", "joy", "love", "anger", "fear", "surprise")
    rows = []
    for i in range(notes):
        text, start = "", rng.randrange(len(lines))
        while len(text) < 500:
            text += lines[start % len(lines)] + "\n"
            start += 1
        created = 1_600_000_000_000_000 + i * 60_000_000
        rows.append((str(uuidlib.UUID(int=rng.getrandbits(128), version=4)), created, created, text,
                     labels[i % 6], 0.9, "POSITIVE" if i % 3 else "NEGATIVE", 0.8, created))
    with db:
        db.executemany("INSERT INTO Note (uuid, createdAt, updatedAt, text, emotionLabel, emotionScore,"
                       " sentimentLabel, sentimentScore, predictionUpdatedAt) VALUES (?,?,?,?,?,?,?,?,?)", rows)
    db.close()
    ready.write_text("ok\n")
    return home


def startup(t, args, env):
    """Process start to the first painted frame, through the program's own probe
    (PENWICK_STARTUP_PROBE=1), on a real X server (Xvfb)."""
    import statistics
    import time

    program = args.build / "penwick"
    if not program.exists():
        t.add("Start-up to first frame", "not built")
        return
    print("Start-up", flush=True)
    display = next(n for n in range(90, 200) if not Path(f"/tmp/.X11-unix/X{n}").exists()
                   and not Path(f"/tmp/.X{n}-lock").exists())
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if Path(f"/tmp/.X11-unix/X{display}").exists():
                break
            time.sleep(0.05)
        for notes in (int(n) for n in args.startup_notes.split(",")):
            home = journal(args, env, notes)
            run_env = dict(env, XDG_DATA_HOME=str(home), PENWICK_STARTUP_PROBE="1", DISPLAY=f":{display}",
                           QT_QPA_PLATFORM="xcb")
            frames, rss = [], []
            for _ in range(args.startups):
                t0 = time.monotonic_ns()
                res = subprocess.run([program], env=run_env, capture_output=True, text=True, timeout=120)
                probe = dict(line.split() for line in res.stdout.splitlines() if line.startswith(("first-frame", "rss-kb")))
                if res.returncode != 0 or "first-frame" not in probe:
                    raise RuntimeError(f"penwick did not start: {res.stderr.strip()[-300:]}")
                frames.append((int(probe["first-frame"]) - t0) / 1e9)
                rss.append(int(probe.get("rss-kb", 0)) / 1024)
            frame, memory = statistics.median(frames), statistics.median(rss)
            if notes == 0:
                empty = frame
            goal = "≤ 400 ms, ≤ 150 MB" if notes == 10_000 else ""
            ok = verdict(frame <= 0.4 and memory * 1.048576 <= 150) if notes == 10_000 else ""
            if notes >= 100_000:
                limit = 1.5 if notes == 100_000 else 2
                goal, ok = f"≤ {limit}× the empty journal's", verdict(frame <= limit * empty)
            if notes == 100_000:
                goal, ok = goal + ", ≤ 150 MiB after loading", verdict(frame <= limit * empty and memory <= 150)
            t.add(f"Start-up to first frame, {notes:,} notes (median of {args.startups})",
                  f"{fmt_time(frame)}, resident {memory:.0f} MiB once every note is read", "", "", goal, ok)
    finally:
        xvfb.terminate()
        xvfb.wait()


def responsiveness(t, args, env):
    print("Responsiveness", flush=True)
    runs = {b["name"].split("/")[0]: b for b in gbench([args.build / "bench/responsiveness_bench"], env)}
    busy, idle, ckpt = runs["BM_StallWhileClassifying"], runs["BM_StallTypingOnly"], runs["BM_StallAtCheckpoint"]
    plain = runs["BM_StallTypingNoSpelling"]
    t.add("Longest event-loop stall, classifying a 3,000-word note while typing into the spell-checking editor",
          f"{busy['max_stall_ms']:.1f} ms ({busy['classifications']:.0f} classifications, slowest store write "
          f"{busy['max_write_ms']:.1f} ms, slowest keystroke {busy['max_key_ms']:.1f} ms, "
          f"main thread busy at most {busy['max_busy_ms']:.1f} ms)",
          f"typing alone: {idle['max_stall_ms']:.1f} ms; without spelling: {plain['max_stall_ms']:.1f} ms", "",
          "< 16 ms", verdict(busy["max_stall_ms"] < 16))
    t.add("The same while the store copies its write-ahead log back",
          f"{ckpt['max_stall_ms']:.1f} ms (slowest store write {ckpt['max_write_ms']:.1f} ms, "
          f"{ckpt['checkpoints']:.0f} log copied back)", "", "", "< 16 ms, log copied back",
          verdict(ckpt["max_stall_ms"] < 16 and ckpt["checkpoints"] >= 1))
    opening = runs["BM_SpellCheckOpening"]
    t.add("Longest stall while a 3,000-word note is spell-checked as it opens (all words different, none in the dictionary)",
          f"{opening['real_time']:.1f} ms (all marked after {opening['complete_ms']:.0f} ms; dictionary load, "
          f"once and off the main thread: {opening['dictionary_load_ms']:.0f} ms)", "", "", "< 16 ms",
          verdict(opening["real_time"] < 16))


def open_huge_note(t, args, env):
    print("Opening a 10 MB note", flush=True)
    runs = {b["name"]: b for b in gbench([args.build / "bench/notes_open_bench"], env)}
    kinds = ["one word of 10 MB", "one line of words", "one line, every other word misspelt", "short lines"]
    for i, kind in enumerate(kinds):
        run_ = runs[f"BM_OpenTenMegabyteNote/kind:{i}/iterations:2/manual_time"]
        t.add(f"Opening a 10 MB note in the editor ({kind}), to its first frame",
              f"{run_['real_time']:.0f} ms (longest stall in the 2 s after: {run_['stall_after_ms']:.0f} ms)", "", "",
              "≤ 2 s", verdict(run_["real_time"] <= 2000))


def mood(t, args, env):
    print("Mood", flush=True)
    runs = {b["name"].split("/")[0]: b for b in gbench([args.build / "bench/mood_bench"], env)}
    batch = runs["BM_ClassifyAll"]
    t.add("Classify all in the window's code: 10,000 imported notes (about 250 characters each), on every core, "
          "each answer stored",
          f"{batch['items_per_second']:.0f} notes/s ({fmt_time(seconds(batch))})", "", "", ">= 100 notes/s",
          verdict(batch["items_per_second"] >= 100))
    redraw = runs["BM_MoodChartRedraw"]
    t.add("Mood chart redraw over 100,000 notes (series for all time, then a 600 x 420 paint)",
          fmt_time(seconds(redraw)), "", "", "<= 50 ms", verdict(seconds(redraw) <= 0.05))


def measured(cmd, env=None, stdin=None, stdout=subprocess.DEVNULL):
    """Runs cmd to its end: (wall seconds, peak resident MiB of that process).
    GNU time reads the peak: a child of this Python would start out at its size."""
    with tempfile.NamedTemporaryFile(suffix=".rss") as rss:
        t0 = time.monotonic()
        res = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + [str(c) for c in cmd], env=env,
                             input=stdin, stdout=stdout, stderr=subprocess.PIPE, text=True)
        seconds = time.monotonic() - t0
        if res.returncode != 0:
            raise RuntimeError(f"{Path(str(cmd[0])).name} failed ({res.returncode}): {res.stderr.strip()[-300:]}")
        return seconds, int(Path(rss.name).read_text().split()[-1]) / 1024


def syncs(cmd, env=None, stdin=None):
    """fsync and fdatasync calls of cmd and its threads, counted by strace."""
    with tempfile.NamedTemporaryFile(suffix=".strace") as out:
        measured(["strace", "-f", "-c", "-e", "trace=fsync,fdatasync", "-o", out.name] + list(cmd), env, stdin)
        calls = 0
        for line in Path(out.name).read_text().splitlines():
            parts = line.split()
            if parts and parts[-1] in ("fsync", "fdatasync"):
                calls += int(parts[3])
        return calls


def fresh_home(args, env, name):
    """An empty journal as penwick-cli makes it (the schema with its full-text
    index and triggers), copied anew for every run."""
    base = args.data / "empty-journal"
    if not (base / "ready").exists():
        shutil.rmtree(base, ignore_errors=True)
        base.mkdir(parents=True)
        run([args.build / "penwick-cli", "import", empty_csv(args)], env=dict(env, XDG_DATA_HOME=str(base)))
        (base / "ready").write_text("ok\n")
    home = args.data / "runs" / name
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(base, home)
    (home / "ready").unlink()
    return home


def empty_csv(args):
    """An empty file: importing it makes the journal and stores nothing."""
    path = args.data / "empty.csv"
    path.write_text("")
    return path


def journal_file(home):
    return next(home.rglob("default.sqlite"))


def diary_csv(args, rows):
    path = args.data / f"diary-{rows}.csv"
    if not path.exists():
        run([PY, HERE / "import_peer.py", "make", "--out", path, "--rows", rows, "--corpus", args.data / "corpus.txt"])
    return path


def import_peers(t, args, env):
    """penwick-cli import against the Python csv + sqlite3 peer (1,000 rows a
    transaction) and the sqlite3 shell's .import, all into the same empty
    journal schema, alternating, medians; then syncs and memory."""
    print("Import beside its peers", flush=True)
    cli = args.build / "penwick-cli"
    empty = fresh_home(args, env, "empty")
    start_mib = statistics.median(
        measured([cli, "import", empty_csv(args)], dict(env, XDG_DATA_HOME=str(empty)))[1] for _ in range(3))
    medians = {}
    for rows, rounds in ((10_000, args.import_rounds + 1), (100_000, args.import_rounds)):
        csv_path = diary_csv(args, rows)
        mb = csv_path.stat().st_size / 1e6
        times = {"penwick": [], "python": [], "shell": []}
        peaks = {"penwick": [], "python": [], "shell": []}
        for _ in range(rounds):
            home = fresh_home(args, env, "penwick")
            s, m = measured([cli, "import", csv_path], dict(env, XDG_DATA_HOME=str(home)))
            times["penwick"].append(s), peaks["penwick"].append(m)
            home = fresh_home(args, env, "python")
            s, m = measured([sys.executable, HERE / "import_peer.py", "peer", "--kind", "python", "--csv", csv_path,
                             "--db", journal_file(home)], env)
            times["python"].append(s), peaks["python"].append(m)
            home = fresh_home(args, env, "shell")
            script = run([sys.executable, HERE / "import_peer.py", "shell-script", "--csv", csv_path]).stdout
            s, m = measured(["sqlite3", journal_file(home)], env, stdin=script)
            times["shell"].append(s), peaks["shell"].append(m)
        med = {k: statistics.median(v) for k, v in times.items()}
        medians[rows] = med["penwick"]
        peak = max(peaks["penwick"])
        ok = med["penwick"] <= 0.7 * med["python"] and med["penwick"] <= 2 * med["shell"]
        t.add(f"Import of {rows:,} diary rows ({mb:.1f} MB, 50–400 words) into an empty journal "
              f"(median of {rounds})", f"{fmt_time(med['penwick'])}, peak {peak:.0f} MiB",
              f"Python csv + sqlite3 {fmt_time(med['python'])}, {max(peaks['python']):.0f} MiB; "
              f"sqlite3 shell .import {fmt_time(med['shell'])}, {max(peaks['shell']):.0f} MiB",
              f"{med['penwick'] / med['python']:.2f}× / {med['penwick'] / med['shell']:.2f}×",
              "≤ 0.7× / ≤ 2×" if rows == 100_000 else "", verdict(ok) if rows == 100_000 else "")
        if rows == 100_000:
            over = peak - start_mib
            t.add(f"Import of 100,000 rows: peak memory over the program's empty start ({start_mib:.0f} MiB)",
                  f"{over:.0f} MiB", "", "", "≤ 64 MiB", verdict(over <= 64))
    growth = medians[100_000] / medians[10_000]
    t.add("Import time, 100,000 diary rows over 10,000", f"{growth:.1f}×", "", "", "≤ 11×", verdict(growth <= 11))
    csv_path = diary_csv(args, 10_000)
    ours = syncs([cli, "import", csv_path], dict(env, XDG_DATA_HOME=str(fresh_home(args, env, "penwick"))))
    theirs = syncs([sys.executable, HERE / "import_peer.py", "peer", "--kind", "python", "--csv", csv_path,
                    "--db", journal_file(fresh_home(args, env, "python"))], env)
    t.add("fsync + fdatasync calls, import of 10,000 rows", f"{ours:,}", f"Python peer {theirs:,}", "", "≤ 200",
          verdict(ours <= 200))
    t.note("the import peers fill the Note table and, through its triggers, the full-text index; they keep no "
           "word counts or tags (Penwick's import does), so they do a little less work")


def export_peers(t, args, env):
    """penwick-cli export of 100,000 notes against the sqlite3 shell's -csv,
    and its peak memory over an export of an empty journal."""
    print("Export beside its peer", flush=True)
    cli = args.build / "penwick-cli"
    home = fresh_home(args, env, "export")
    run([cli, "import", diary_csv(args, 100_000)], env=dict(env, XDG_DATA_HOME=str(home)))
    empty = fresh_home(args, env, "empty")
    out = args.data / "runs" / "export.csv"
    start_mib = statistics.median(
        measured([cli, "export", out], dict(env, XDG_DATA_HOME=str(empty)))[1] for _ in range(3))
    ours, theirs, peak, peer_peak = [], [], 0, 0
    for _ in range(args.import_rounds + 1):
        s, m = measured([cli, "export", out], dict(env, XDG_DATA_HOME=str(home)))
        ours.append(s), (peak := max(peak, m))
        with open(out, "w") as f:
            s, m = measured(["sqlite3", "-csv", "-header", journal_file(home),
                             "SELECT uuid, createdAt, text, updatedAt FROM Note ORDER BY createdAt, uuid"], env,
                            stdout=f)
        theirs.append(s), (peer_peak := max(peer_peak, m))
    a, b = statistics.median(ours), statistics.median(theirs)
    t.add(f"Export of 100,000 notes as CSV (median of {len(ours)})", f"{fmt_time(a)}, peak {peak:.0f} MiB",
          f"sqlite3 -csv {fmt_time(b)}, {peer_peak:.0f} MiB", f"{a / b:.2f}×", "", "")
    t.add(f"Export of 100,000 notes: peak memory over the program's empty start ({start_mib:.0f} MiB)",
          f"{peak - start_mib:.0f} MiB", "", "", "≤ 64 MiB", verdict(peak - start_mib <= 64))


def search(t, args, env):
    """A keystroke in the notes page's search field over 100,000 notes, key to
    repaint, against the bare full-text MATCH of the same prefix."""
    print("Search", flush=True)
    # The benchmark searches this journal of diary text too ($PENWICK_BENCH_DATA/journal-100000).
    path = journal_file(journal(args, env, 100_000))
    # Names carry their settings ("…/t/iterations:80"): keyed by the first two parts.
    runs = {"/".join(b["name"].split("/")[:2]): b for b in gbench([args.build / "bench/notes_search_bench"], env)}
    # The peer: the index's own walk over the matches, counted in the sqlite3 shell (warm, best of 11).
    script = ".timer on\n" + "SELECT count(*) FROM NoteText WHERE NoteText MATCH 't*';\n" * 11
    shell = subprocess.run(["sqlite3", str(path)], input=script, capture_output=True, text=True)
    times = [float(m) for m in re.findall(r"Run Time: real ([0-9.]+)", shell.stdout)]
    bare_ms = min(times) * 1e3 if times else float("nan")  # the shell's timer counts whole ms
    for word, what in (("t", "\"t\", which matches nearly every note, then cleared"),
                       ("zzyzx", "\"zzyzx\" a key at a time (from \"zz\" on it matches none), then cleared")):
        b = runs[f"BM_SearchKeystrokeOnPage/{word}"]
        ok = b["key_ms_median"] <= 20 and b["key_ms_p95"] <= 30
        t.add(f"Search keystroke on the notes page at 100,000 notes, key to repaint: {what}",
              f"median {b['key_ms_median']:.1f} ms, p95 {b['key_ms_p95']:.1f} ms",
              f"sqlite3 shell, count(*) of MATCH 't*': {bare_ms:.0f} ms" if word == "t" else "", "",
              "≤ 20 ms, p95 ≤ 30 ms", verdict(ok))
    store = runs.get("BM_SearchKeystroke/t")
    if store:
        t.add("Search in the store alone at 100,000 notes, typing \"t\"", fmt_time(seconds(store)), "", "", "", "")


def classify_all(t, args, env):
    """penwick-cli classify --all over 10,000 imported diary rows, on every core
    this process may use and on two of them (taskset: the worker sizes itself to
    the cores it may run on), against Python + LiteRT with one UPDATE a note on a
    copy of the same journal, pinned to one core."""
    print("Classify all beside its peer", flush=True)
    cli = args.build / "penwick-cli"
    base = fresh_home(args, env, "classify")
    run([cli, "import", diary_csv(args, 10_000)], env=dict(env, XDG_DATA_HOME=str(base)))
    cores = sorted(os.sched_getaffinity(0))
    rates = []
    for cpus in (cores, cores[-2:]):
        home = args.data / "runs" / f"classify-{len(cpus)}"
        shutil.rmtree(home, ignore_errors=True)
        shutil.copytree(base, home)
        s, _ = measured(["taskset", "-c", ",".join(map(str, cpus)), cli, "classify", "--all"],
                        dict(env, XDG_DATA_HOME=str(home)))
        rates.append((len(cpus), 10_000 / s, s))
    peer_home = args.data / "runs" / "classify-peer"
    shutil.rmtree(peer_home, ignore_errors=True)
    shutil.copytree(base, peer_home)
    peer = json.loads(run(pinned(args.cpu, [PY, HERE / "classify_peer.py", "--models", ROOT / "assets/models",
                                            "--journal", journal_file(peer_home)]), env=env).stdout)
    theirs = peer["notes"] / peer["seconds"]
    t.add("Classify all, 10,000 diary rows of 50–400 words (penwick-cli classify --all, each answer stored)",
          "; ".join(f"{rate:,.0f} notes/s on {n} cores ({fmt_time(s)})" for n, rate, s in rates),
          f"Python + LiteRT, one core, one UPDATE a note: {theirs:,.0f} notes/s",
          " / ".join(f"{rate / theirs:.1f}×" for _, rate, _ in rates), "≥ 100 notes/s",
          verdict(all(rate >= 100 for _, rate, _ in rates)))


def kills(t, args, env):
    print("Kill tests", flush=True)
    exe = args.build / "tests/kill_test"
    usage = run([exe], env=env, check=False).stderr
    for workload in ("saves", "import", "locked-saves", "locked-import", "lock", "remove"):
        if workload not in usage:
            t.add(f"Kill test, {workload}", "not built yet")
            continue
        res = run([exe, workload, str(args.kills)], env=env, check=False)
        m = re.search(r"(\d+) passed, (\d+) failed", res.stdout)
        passed, failed = (int(m.group(1)), int(m.group(2))) if m else (0, args.kills)
        what = {"locked-saves": "saves into a journal with a passphrase",
                "locked-import": "import into a journal with a passphrase",
                "lock": "a passphrase set", "remove": "a passphrase removed"}.get(workload, workload)
        t.add(f"Kill test, {what}: SIGKILL at random moments", f"{passed} of {args.kills} kills intact", "", "",
              "all", verdict(failed == 0 and res.returncode == 0))


def machine():
    model = ""
    try:
        model = next(l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return model or platform.processor()


def models_line():
    folder = ROOT / "assets/models"
    return ", ".join(f"{p.name} {p.stat().st_size / 1024:,.0f} KiB" for p in sorted(folder.glob("*.tflite")))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", type=Path, required=True)
    ap.add_argument("--shared-data", type=Path, required=True)
    ap.add_argument("--out", type=Path, default=ROOT / "bench/RESULTS.md")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--startups", type=int, default=10)
    ap.add_argument("--startup-notes", default="0,10000,100000,1000000", help="journal sizes for start-up")
    ap.add_argument("--import-rounds", type=int, default=2, help="rounds of the 100,000-row import beside its peers")
    ap.add_argument("--only", help="comma-separated steps, e.g. wordpiece,kills (the table is then not written)")
    ap.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    args = ap.parse_args()
    args.build = args.build.resolve()
    args.data = args.build / "bench-data"

    if not (args.data / "ready").exists():
        print("making the benchmark inputs", flush=True)
        run([PY, HERE / "make_data.py", "--data", args.shared_data, "--out", args.data])
    env = dict(os.environ, PENWICK_BENCH_DATA=str(args.data), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1",
               TF_CPP_MIN_LOG_LEVEL="2", QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    load = os.getloadavg()
    t = Table()
    steps = (wordpiece, classification, import_rows, import_peers, saves_during_import, export_journal, export_peers,
             encryption, search, startup, responsiveness, open_huge_note, mood, classify_all, kills)
    if args.only:
        steps = [s for s in steps if s.__name__ in args.only.split(",")]
    failed = []
    for step in steps:
        try:
            step(t, args, env)
        except Exception as e:  # one failing figure must not hide the others
            t.add(step.__name__, f"**failed**: {str(e).splitlines()[0]}")
            print(e, file=sys.stderr)
            failed.append(step.__name__)

    commit = run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], check=False).stdout.strip()
    header = (f"# Benchmark results\n\n"
              f"{datetime.date.today().isoformat()}, commit {commit}, {os.cpu_count()} cores ({machine()}), "
              f"load average {load[0]:.1f} at the start. Peer comparisons run single-threaded, both sides pinned "
              f"to core {args.cpu}, best of {args.rounds} alternating rounds. Models: {models_line()}. "
              f"Made by `scripts/bench`.\n\n")
    text = header + t.markdown() + "".join(f"\n- {n}" for n in t.notes) + ("\n" if t.notes else "")
    if not args.only or args.out != ROOT / "bench/RESULTS.md":
        args.out.write_text(text)
    print("\n" + text)
    if failed:
        sys.exit(f"scripts/bench: {', '.join(failed)} failed (see above); their rows say why")


if __name__ == "__main__":
    main()
