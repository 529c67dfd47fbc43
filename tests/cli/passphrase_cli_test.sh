#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# penwick-cli on a journal with a passphrase: set, change, remove, the recovery
# code, and every journal command asking for the passphrase.
# usage: passphrase_cli_test.sh PENWICK_CLI
set -u
CLI=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data"
JOURNAL="$XDG_DATA_HOME/penwick/Penwick.dev/default.sqlite"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs the CLI with no terminal to ask on, so a missing passphrase is an error, not a prompt.
cli() { setsid -w "$CLI" "$@"; }
expect_ok() { what=$1; shift; "$@" >"$WORK/out" 2>"$WORK/err" || { fail "$what"; cat "$WORK/err"; }; }
expect_error() {
  what=$1; message=$2; shift 2
  if "$@" >"$WORK/out" 2>"$WORK/err"; then fail "$what succeeded"; fi
  grep -q "$message" "$WORK/err" || { fail "$what: no \"$message\""; cat "$WORK/err"; }
}

printf 'uuid,date,text,modifiedDate\nu1,2024-01-01,a plainword entry,2024-01-01\n' >"$WORK/in.csv"
expect_ok "import" cli import "$WORK/in.csv"

printf 'first passphrase\n' >"$WORK/p1"
expect_ok "set" cli passphrase set --passphrase-fd 3 3<"$WORK/p1"
code=$(cat "$WORK/out")
echo "$code" | grep -Eq '^([2-9A-HJ-NP-Z]{4}-){5}[2-9A-HJ-NP-Z]{4}$' || fail "set printed \"$code\", not a recovery code"
grep -q "plainword" "$JOURNAL" && fail "the locked journal holds a word of a note"
expect_error "set twice" "already has a passphrase" cli passphrase set --passphrase-fd 3 3<"$WORK/p1"

expect_error "export without the passphrase" "give it with --passphrase-fd" cli export "$WORK/out.csv"
printf 'wrong passphrase\n' >"$WORK/wrong"
expect_error "export with a wrong passphrase" "does not open the journal" cli export "$WORK/out.csv" --passphrase-fd 3 3<"$WORK/wrong"
expect_ok "export" cli export "$WORK/out.csv" --passphrase-fd 3 3<"$WORK/p1"
grep -q "plainword" "$WORK/out.csv" || fail "the export lacks the note"
grep -q "plain text" "$WORK/err" || fail "the export does not say it is plain text"
expect_ok "backup" cli backup "$WORK/copy.sqlite" --passphrase-fd 3 3<"$WORK/p1"
grep -q "plainword" "$WORK/copy.sqlite" && fail "the backup holds a word of a note"
expect_error "a descriptor that is not open" "needs an open file descriptor" cli export "$WORK/x.csv" --passphrase-fd 9

echo "$code" | tr 'A-Z' 'a-z' | tr -d '-' >"$WORK/code"
expect_ok "unlock with the code in lower case" cli unlock --recovery-code-fd 3 3<"$WORK/code"
grep -q "opens the journal" "$WORK/out" || fail "unlock says $(cat "$WORK/out")"
printf 'AAAA-AAAA-AAAA-AAAA-AAAA-AAAA\n' >"$WORK/badcode"
expect_error "unlock with a wrong code" "does not open the journal" cli unlock --recovery-code-fd 3 3<"$WORK/badcode"

printf 'first passphrase\nsecond passphrase\n' >"$WORK/change"
expect_ok "change" cli passphrase change --passphrase-fd 3 3<"$WORK/change"
expect_error "the old passphrase after a change" "does not open" cli export "$WORK/out.csv" --passphrase-fd 3 3<"$WORK/p1"
printf 'second passphrase\n' >"$WORK/p2"
expect_ok "the new passphrase" cli export "$WORK/out.csv" --passphrase-fd 3 3<"$WORK/p2"
printf 'short\n' >"$WORK/short"
expect_error "a short passphrase" "at least 8 characters" cli passphrase change --recovery-code-fd 4 --passphrase-fd 3 3<"$WORK/short" 4<"$WORK/code"
printf 'third passphrase\n' >"$WORK/p3"
expect_ok "change with the recovery code" cli passphrase change --recovery-code-fd 4 --passphrase-fd 3 3<"$WORK/p3" 4<"$WORK/code"
expect_ok "a new recovery code" cli passphrase recovery-code --passphrase-fd 3 3<"$WORK/p3"
cat "$WORK/out" >"$WORK/newcode"
expect_error "the old code after a new one" "does not open" cli unlock --recovery-code-fd 3 3<"$WORK/code"
expect_ok "the new code" cli unlock --recovery-code-fd 3 3<"$WORK/newcode"

expect_error "remove with a wrong passphrase" "does not open" cli passphrase remove --passphrase-fd 3 3<"$WORK/p2"
expect_ok "remove" cli passphrase remove --passphrase-fd 3 3<"$WORK/p3"
expect_ok "export after removing" cli export "$WORK/out.csv"
grep -q "plainword" "$WORK/out.csv" || fail "the journal lost its note"
grep -q "plainword" "$JOURNAL" || fail "the plain journal does not hold its note"

[ "$failures" = 0 ] && echo "all passed"
exit "$failures"
