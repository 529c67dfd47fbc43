#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file starts with Penwick's licence line (after a #! line, if any):
# "// SPDX-License-Identifier: GPL-3.0-or-later", or with "#" in scripts and CMake.
# Usage: check_spdx.sh SOURCE_DIR
set -eu
cd "$1"
line='SPDX-License-Identifier: GPL-3.0-or-later'
missing=$(find src tools tests bench fuzz scripts packaging .ci CMakeLists.txt \
    \( -path tests/fixtures -o -path fuzz/corpus -o -name __pycache__ \) -prune -o -type f -print |
  sort | while IFS= read -r f; do
    case "$f" in
      *.cpp | *.h | *.c) want="// $line" ;;
      *.py | *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt) want="# $line" ;;
      *) head -c 2 "$f" | grep -q '^#!' && want="# $line" || continue ;;
    esac
    first=$(head -n 1 "$f")
    case "$first" in '#!'*) first=$(sed -n 2p "$f") ;; esac
    [ "$first" = "$want" ] || echo "$f"
  done)
if [ -n "$missing" ]; then
  echo "these files do not start with the line \"$line\":" >&2
  echo "$missing" >&2
  exit 1
fi
echo "every source file carries the licence line"
