#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs atspi_names.py inside Xvfb and a D-Bus session with the accessibility bus;
# the D-Bus daemons' complaints on standard error are dropped, the verdict is on
# standard output.
# Usage: run.sh PROGRAM CLI SOURCE_DIR
set -eu
here=$(dirname "$0")
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  /usr/bin/python3 "$0" "$@"; status=$?
  kill $launcher 2>/dev/null
  exit $status' "$here/atspi_names.py" "$@" 2>/dev/null
