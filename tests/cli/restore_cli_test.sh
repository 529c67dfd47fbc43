#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# penwick-cli restore: a good backup comes back and the journal as it was is
# kept; a damaged file and one that is no journal are refused and change
# nothing; with the window open on the journal the restore is refused.
# usage: restore_cli_test.sh PENWICK_CLI PENWICK
set -u
CLI=$1
PROGRAM=$2
WORK=$(mktemp -d)
WINDOW=
trap '[ -n "$WINDOW" ] && kill "$WINDOW" 2>/dev/null; rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config"
mkdir -m 700 "$WORK/run"
BACKUPS="$XDG_DATA_HOME/penwick/Penwick.dev/backups"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_ok() { what=$1; shift; "$@" >"$WORK/out" 2>"$WORK/err" || { fail "$what"; cat "$WORK/err"; }; }
expect_error() {
  what=$1; message=$2; shift 2
  if "$@" >"$WORK/out" 2>"$WORK/err"; then fail "$what succeeded"; fi
  grep -q "$message" "$WORK/err" || { fail "$what: no \"$message\""; cat "$WORK/err"; }
}
notes() { "$CLI" export "$WORK/now.csv" >/dev/null 2>&1; tail -n +2 "$WORK/now.csv" | wc -l; }

printf 'uuid,date,text,modifiedDate\nu1,2024-01-01,first,2024-01-01\n' >"$WORK/one.csv"
printf 'uuid,date,text,modifiedDate\nu2,2024-01-02,second,2024-01-02\nu3,2024-01-03,third,2024-01-03\n' >"$WORK/two.csv"
expect_ok "import" "$CLI" import "$WORK/one.csv"
expect_ok "backup" "$CLI" backup "$WORK/good.sqlite"
expect_ok "import more" "$CLI" import "$WORK/two.csv"
[ "$(notes)" = 3 ] || fail "3 notes before the restore"

# A damaged copy: bytes in the middle of the page that holds the notes.
cp "$WORK/good.sqlite" "$WORK/damaged.sqlite"
printf '\245%.0s' $(seq 200) | dd of="$WORK/damaged.sqlite" bs=1 seek=4104 conv=notrunc 2>/dev/null
printf 'Dear diary, not a database at all.\n' >"$WORK/letter.txt"
expect_error "a damaged backup" "the backup is damaged" "$CLI" restore "$WORK/damaged.sqlite"
grep -q "Nothing was changed" "$WORK/err" || fail "the refusal does not say nothing changed"
expect_error "a letter" "not a Penwick journal" "$CLI" restore "$WORK/letter.txt"
[ "$(notes)" = 3 ] || fail "a refused restore changed the journal"
[ -d "$BACKUPS" ] && ls "$BACKUPS" | grep -q before-restore && fail "a refused restore made a backup"

expect_ok "restore" "$CLI" restore "$WORK/good.sqlite"
grep -q "^Restored 1 note from " "$WORK/out" || fail "restore says $(cat "$WORK/out")"
[ "$(notes)" = 1 ] || fail "the restored journal does not hold the backup's note"
kept=$(ls "$BACKUPS"/default-before-restore-*.sqlite 2>/dev/null | head -n 1)
[ -n "$kept" ] || fail "the journal as it was is not kept"

# With the window open on the journal, nothing is swapped under it.
QT_QPA_PLATFORM=offscreen "$PROGRAM" >/dev/null 2>&1 &
WINDOW=$!
# The window holds its lock once it owns the journal, and listens on its socket.
for i in $(seq 150); do
  ls "$WORK/run"/penwick-* >/dev/null 2>&1 && break
  sleep 0.2
done
refused=no
if ! "$CLI" restore "$kept" >"$WORK/out" 2>"$WORK/err"; then grep -q "window is open" "$WORK/err" && refused=yes; fi
[ "$refused" = yes ] || fail "restore with the window open: $(cat "$WORK/out" "$WORK/err")"
kill "$WINDOW"; wait "$WINDOW" 2>/dev/null; WINDOW=

# A backup locked with a passphrase the journal no longer has: its own passphrase opens it.
printf 'the old passphrase\n' >"$WORK/old"
printf 'not the passphrase\n' >"$WORK/wrong"
expect_ok "lock" "$CLI" passphrase set --passphrase-fd 3 3<"$WORK/old"
expect_ok "locked backup" "$CLI" backup "$WORK/locked.sqlite" --passphrase-fd 3 3<"$WORK/old"
expect_ok "unlock for good" "$CLI" passphrase remove --passphrase-fd 3 3<"$WORK/old"
expect_ok "import after" "$CLI" import "$WORK/two.csv"
expect_error "a wrong backup passphrase" "that passphrase does not open the backup" \
  "$CLI" restore "$WORK/locked.sqlite" --backup-passphrase-fd 3 3<"$WORK/wrong"
[ "$(notes)" = 3 ] || fail "a wrong backup passphrase changed the journal"
expect_ok "restore a locked backup" "$CLI" restore "$WORK/locked.sqlite" --backup-passphrase-fd 3 3<"$WORK/old"
grep -q "now opens with the backup's passphrase" "$WORK/out" || fail "restore says $(cat "$WORK/out")"
"$CLI" export "$WORK/now.csv" --passphrase-fd 3 3<"$WORK/old" >/dev/null 2>&1 || fail "the old passphrase does not open it"
[ "$(tail -n +2 "$WORK/now.csv" | wc -l)" = 1 ] || fail "the restored journal does not hold the backup's note"

[ $failures = 0 ] && echo "restore: all passed"
exit $failures
