# SPDX-License-Identifier: GPL-3.0-or-later
"""The import peers: the rows of a CSV export stored into a journal made by
penwick-cli (the same schema: the full-text index and its triggers), by Python's
csv and sqlite3 modules with 1,000 rows to a transaction ("python"), or by the
sqlite3 shell's .import into a scratch table, then one INSERT ... SELECT
("shell-script" prints the sqlite3 shell's script). Also makes the diary CSV files the import benchmark reads."""
import argparse
import csv
import datetime
import random
import sqlite3
import sys
import uuid as uuidlib
from pathlib import Path

COLUMNS = "uuid, createdAt, updatedAt, text"
# ISO 8601 UTC dates to the journal's microseconds since 1970.
SQL_MICROS = "CAST(ROUND((julianday({0}) - 2440587.5) * 86400000000) AS INTEGER)"


def micros(iso):
    when = datetime.datetime.fromisoformat(iso.replace("Z", "+00:00"))
    return int(when.timestamp() * 1_000_000)


def python_peer(csv_path, db_path, per_transaction=1000):
    db = sqlite3.connect(db_path, isolation_level=None)
    insert = (f"INSERT INTO Note ({COLUMNS}) VALUES (?, ?, ?, ?) ON CONFLICT(uuid) DO UPDATE SET "
              "createdAt = excluded.createdAt, updatedAt = excluded.updatedAt, text = excluded.text")
    with open(csv_path, encoding="utf-8", newline="") as f:
        reader = csv.DictReader(f)
        batch = []
        for row in reader:
            batch.append((row["uuid"], micros(row["date"]), micros(row["modifiedDate"]), row["text"]))
            if len(batch) == per_transaction:
                db.execute("BEGIN")
                db.executemany(insert, batch)
                db.execute("COMMIT")
                batch = []
        if batch:
            db.execute("BEGIN")
            db.executemany(insert, batch)
            db.execute("COMMIT")
    db.close()


def shell_script(csv_path):
    return "\n".join([
        ".bail on",
        f".import --csv '{csv_path}' PeerRows",
        "BEGIN;",
        f"INSERT INTO Note ({COLUMNS}) SELECT uuid, {SQL_MICROS.format('date')}, {SQL_MICROS.format('modifiedDate')},"
        " text FROM PeerRows WHERE true ON CONFLICT(uuid) DO UPDATE SET createdAt = excluded.createdAt,"
        " updatedAt = excluded.updatedAt, text = excluded.text;",
        "DROP TABLE PeerRows;",
        "COMMIT;",
    ]) + "\n"


def make_csv(out, rows, corpus, seed):
    """Diary rows of 50-400 words from the corpus lines, one a minute."""
    rng = random.Random(seed)
    lines = Path(corpus).read_text(encoding="utf-8").splitlines()
    start = datetime.datetime(2015, 1, 1, tzinfo=datetime.timezone.utc)
    with open(out, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["uuid", "date", "text", "modifiedDate"])
        for i in range(rows):
            words, picked, at = rng.randint(50, 400), [], rng.randrange(len(lines))
            count = 0
            while count < words:
                take = lines[at % len(lines)].split()[: words - count]
                picked.append(" ".join(take))
                count += len(take)
                at += 1
            when = (start + datetime.timedelta(minutes=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
            w.writerow([str(uuidlib.UUID(int=rng.getrandbits(128), version=4)), when, "\n".join(picked), when])


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="what", required=True)
    peer = sub.add_parser("peer")
    peer.add_argument("--kind", choices=("python",), required=True)
    peer.add_argument("--csv", required=True)
    peer.add_argument("--db", required=True)
    script = sub.add_parser("shell-script", help="prints the sqlite3 shell's script for the file")
    script.add_argument("--csv", required=True)
    make = sub.add_parser("make")
    make.add_argument("--out", required=True)
    make.add_argument("--rows", type=int, required=True)
    make.add_argument("--corpus", required=True)
    make.add_argument("--seed", type=int, default=28)
    args = ap.parse_args()
    if args.what == "make":
        make_csv(args.out, args.rows, args.corpus, args.seed)
    elif args.what == "shell-script":
        sys.stdout.write(shell_script(args.csv))
    else:
        python_peer(args.csv, args.db)
    return 0


if __name__ == "__main__":
    sys.exit(main())
