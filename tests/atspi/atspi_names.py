#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader hears: the real program on a real X server (Xvfb) with
the accessibility bus, walked through pyatspi. Each scene reaches a state of the
window through its accessible names (buttons pressed through their actions,
keys typed into the window) and checks that every name it lists is heard there,
exactly, with its role.

The scenes of FIRST_START run on an empty journal, then those of SCENES on a
sample journal (which has entries on today's date in earlier years).

Run by ctest through tests/atspi/run.sh, which provides Xvfb and a D-Bus
session. Usage: atspi_names.py PROGRAM CLI SOURCE_DIR"""
import datetime
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

PROGRAM, CLI, SOURCE = sys.argv[1:4]

# Each scene: steps to get there, then (role, name) pairs that must be heard.
# Steps: ("press", name) presses the button of that name; ("click", name) clicks
# the middle of the part of that name (the table of days has no action to
# press); ("key", keys) types xdotool key names into the window, ("type", text)
# the text; ("enter", name, text) sets the text of the password field of that
# name through its text interface; ("menu", key, dialog) opens the main menu
# with F10 and chooses the item of that key, which opens that dialog;
# ("await", role, test) waits until a part of that role whose name
# passes the test is heard. A name in a step may be a test of the name (a
# function). A scene waits for its names to be heard (up to SCENE_TIMEOUT
# seconds), never for a fixed time.
def earlier_year():
    """The newest earlier year the sample journal has today's date in (the
    sample writes 1, 2 and 4 years back; a 29 February is only 4 back)."""
    today = datetime.date.today()
    for back in (1, 2, 4):
        try:
            return today.replace(year=today.year - back).year
        except ValueError:
            pass


def menu_item(key, dialog):
    """The step that chooses the main menu's item whose key is `key`, which opens `dialog`."""
    return [("menu", key, dialog)]


FIRST_START = [
    ("first start", [], [
        ("push button", "Write your first entry"), ("push button", "Import a journal"),
    ]),
]

SCENES = [
    ("dashboard", [], [
        ("push button", "Home"), ("push button", "Notes"), ("push button", "Import"),
        ("push button", "Toggle sidebar"), ("filler", "On this day"),
        ("check box", "Classify as I write"),
    ]),
    # The sample's newest entry of an earlier year, opened from the dashboard.
    ("on this day, opened", [("press", lambda n: n.startswith(f"{earlier_year()}: "))], [
        ("spin button", "Entry date"),
    ]),
    ("notes page", [("press", "Notes")], [
        ("list", "Entries"), ("table", "Calendar"), ("check box", "Hide calendar"),
        ("push button", "Recently deleted"),
    ]),
    ("a day chosen", [("click", "Calendar")], [
        ("push button", "New entry for this day"),
    ]),
    ("a new note", [("key", "ctrl+n")], [
        ("spin button", "Entry date"), ("text", "Title"),
    ]),
    # Typed after the classification was asked for: the answer is for older text.
    ("a stale mood", [("key", "g o o d space d a y"), ("press", "Classify"),
                      ("await", "label", lambda n: n.startswith("Emotion: ") and n.endswith(" %")),
                      ("key", "space m o r e")], [
        ("label", "Classified before your last edit"), ("push button", "Classify again"),
    ]),
    ("import page", [("press", "Import")], [
        ("push button", "Select DayOne CSV"),
    ]),
    ("dashboard numbers", [("press", "Home")], [
        ("filler", "Entries"), ("filler", "Words written"), ("filler", "Days this month"),
        ("filler", "Current streak"), ("filler", "Longest streak"),
    ]),
    # The menu's own items are a pop-up, which Qt announces but does not list
    # among the windows: F10 opens it, and each item's own key chooses it.
    ("main menu button", [], [("push button", "Main menu")]),
    ("export dialog", menu_item("e", "Export"), [
        ("dialog", "Export"),
        ("radio button", "All notes"), ("radio button", "Notes written between two days"),
        ("radio button", "The open note"), ("check box", "Mood under each date (PDF)"),
        ("push button", "Export as CSV…"), ("push button", "Export as JSON…"),
        ("push button", "Export as Markdown"), ("push button", "Export as PDF…"),
    ]),
    ("back up dialog", menu_item("b", "Back up"), [
        ("dialog", "Back up"), ("push button", "Back up…"), ("push button", "Close"),
    ]),
    ("restore dialog", menu_item("r", "Restore from backup"), [
        ("dialog", "Restore from backup"), ("list", "Backups"), ("push button", "Choose a file…"),
        ("push button", "Restore"),
    ]),
    ("passphrase dialog", menu_item("s", "Passphrase"), [
        ("dialog", "Passphrase"), ("push button", "Lock with a passphrase…"),
    ]),
    ("print dialog", menu_item("p", "Print"), [
        ("dialog", "Print"), ("push button", "Print…"), ("check box", "Mood under each date"),
    ]),
    # Last: the list is a window of its own over the main one.
    ("keyboard shortcuts", [("press", "Close"), ("settle", 1.0), ("key", "F1")], [
        ("table", "Keyboard shortcuts"),
    ]),
    ("recently deleted", [("press", "Notes"), ("press", "Recently deleted")], [
        ("dialog", "Recently deleted"), ("push button", "Restore"), ("push button", "Delete now"),
        ("push button", "Empty"),
    ]),
]

# The same journal with a passphrase: the lock page, then the pages.
PASSPHRASE = "an atspi passphrase"
LOCKED_SCENES = [
    ("lock page", [], [
        ("password text", "Passphrase"), ("push button", "Unlock"), ("push button", "Use recovery code…"),
    ]),
    # Put in the field through its text interface: keys typed on a busy test
    # server have come out changed, and a wrong passphrase only waits longer.
    ("unlocked passphrase dialog", [("enter", "Passphrase", PASSPHRASE), ("press", "Unlock"),
                                    ("await", "push button", "Notes"),
                                    *menu_item("s", "Passphrase")], [
        ("push button", "Change passphrase…"), ("push button", "Remove passphrase…"),
        ("push button", "New recovery code…"),
    ]),
    ("export says it is plain text", menu_item("e", "Export"), [
        ("label", lambda n: n.startswith("This journal is encrypted, but an export is not")),
    ]),
]


# Generous: a busy machine makes every call over the bus slow, and a whole
# walk of the window takes many calls.
SCENE_TIMEOUT = 90


def names(acc, found, depth=0):
    """Every (role, name) below acc that is showing."""
    if depth > 60:
        return
    try:
        state = acc.getState()
        if not state.contains(pyatspi.STATE_SHOWING):
            return
        found.add((acc.getRoleName(), acc.name))
        for i in range(acc.childCount):
            names(acc.getChildAtIndex(i), found, depth + 1)
    except Exception:  # an object may go away while we walk
        pass


def find(acc, name, role=None, depth=0):
    """The first showing part of that name and role; `name` is the exact name or
    a test of it (names such as "Export…" are exact)."""
    if depth > 60:
        return None
    try:
        # Only what is showing can hold what is showing: hidden pages are not walked.
        if not acc.getState().contains(pyatspi.STATE_SHOWING):
            return None
        heard = acc.name or ""
        same = name(heard) if callable(name) else heard == name
        if same and (role is None or acc.getRoleName() == role):
            return acc
        for i in range(acc.childCount):
            hit = find(acc.getChildAtIndex(i), name, role, depth + 1)
            if hit:
                return hit
    except Exception:
        pass
    return None


def application(timeout=SCENE_TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "penwick" and app.childCount:
                return app
        time.sleep(0.2)
    # Standard error is dropped by run.sh: the verdict goes to standard output.
    print("the program never appeared on the accessibility bus", flush=True)
    raise SystemExit(1)


def until(predicate, timeout=SCENE_TIMEOUT):
    """predicate's first true answer; it is asked at least once, and again until timeout."""
    end = time.monotonic() + timeout
    while True:
        got = predicate()
        if got or time.monotonic() >= end:
            return got
        time.sleep(0.1)


def press(app, name):
    # Unlocking, then starting the pages, may take a while on a busy machine.
    button = until(lambda: find(app, name, "push button"), timeout=20)
    if button:
        button.queryAction().doAction(0)
    return button


def click(app, name):
    part = until(lambda: find(app, name))
    if part:
        x, y, width, height = part.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                       check=False, capture_output=True, timeout=SCENE_TIMEOUT)
    return part


def wait_for_bus(timeout=SCENE_TIMEOUT):
    """Waits until the accessibility bus answers: a program started before it
    does would never join it (run.sh starts the bus in the background)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress"], check=False, capture_output=True, timeout=timeout)
        if answer.returncode == 0:
            return
        time.sleep(0.2)
    print("the accessibility bus never answered", flush=True)
    raise SystemExit(1)


def send(kind, *keys):
    """Keys (kind "key") or text (kind "type") to the program's window."""
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Penwick",
                    "windowfocus", "--sync", kind, "--clearmodifiers", *keys],
                   check=False, capture_output=True, timeout=SCENE_TIMEOUT)


def close_dialogs(app):
    """Presses "Close" in every dialog that shows, and waits until none does."""
    def showing():
        return find(app, lambda n: True, "dialog")
    for _ in range(5):
        dialog = showing()
        if not dialog:
            return
        button = find(dialog, "Close", "push button")
        if button:
            button.queryAction().doAction(0)
        until(lambda: not showing(), timeout=5)


def run_scenes(env, scenes, first="Home"):
    """Starts the program, waits for the part named `first`, walks through the
    scenes, and returns what failed."""
    proc = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    failures = []
    try:
        app = application()
        until(lambda: find(app, first))
        for scene, steps, expected in scenes:
            for step in steps:
                if step[0] in ("press", "click"):
                    if not (press if step[0] == "press" else click)(app, step[1]):
                        failures.append(f"{scene}: nothing named {step[1]!r} to {step[0]}")
                        break
                elif step[0] in ("key", "type"):
                    keys = step[1].split() if step[0] == "key" else ["--delay", "10", step[1]]
                    send(step[0], *keys)
                elif step[0] == "menu":
                    # A dialog open before is closed first. On a busy server the
                    # item's key may come before the menu is open: then the menu
                    # is closed and chosen from again.
                    for _ in range(3):
                        close_dialogs(app)
                        send("key", "F10")
                        time.sleep(1.0)  # a pop-up is announced, not listed: nothing to wait on
                        send("key", step[1])
                        if until(lambda: find(app, step[2], "dialog"), timeout=20):
                            break
                        send("key", "Escape")
                    else:
                        failures.append(f"{scene}: the main menu's {step[1]!r} never opened {step[2]!r}")
                        break
                elif step[0] == "enter":
                    field = until(lambda: find(app, step[1], "password text"))
                    if not field or not field.queryEditableText().setTextContents(step[2]):
                        failures.append(f"{scene}: could not enter text into {step[1]!r}")
                        break
                elif step[0] == "await":
                    if not until(lambda: find(app, step[2], step[1])):
                        failures.append(f"{scene}: never heard a {step[1]} as awaited")
                        break
                elif step[0] == "settle":
                    # A pop-up menu is announced but not listed: nothing to wait on
                    # but the time it takes to open.
                    time.sleep(step[1])
                else:
                    raise ValueError(f"{scene}: no such step {step[0]!r}")
            missing = []
            deadline = time.monotonic() + SCENE_TIMEOUT
            for role, name in expected:
                if not until(lambda: find(app, name, role), timeout=deadline - time.monotonic()):
                    missing.append((role, name))
            if missing:
                heard = set()
                names(app, heard)
                failures.append(f"{scene}: not heard {missing}; heard {sorted(heard)}")
    finally:
        proc.terminate()
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            # Gone for sure: the next run opens the same journal, one window per journal.
            proc.wait()
    return failures


def main():
    home = tempfile.mkdtemp(prefix="penwick-atspi-")
    failures = []
    wait_for_bus()
    try:
        for run, scenes in (("first", FIRST_START), ("sample", SCENES)):
            env = dict(os.environ, XDG_DATA_HOME=f"{home}/{run}/data", XDG_CONFIG_HOME=f"{home}/{run}/config",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
            if run == "sample":
                sample = home + "/sample.json"
                subprocess.run([sys.executable, SOURCE + "/tools/sample/sample_journal.py", sample], check=True)
                subprocess.run([CLI, "import", sample], env=env, check=True, capture_output=True)
            failures += run_scenes(env, scenes)
        subprocess.run([CLI, "passphrase", "set", "--passphrase-fd", "0"], env=env, check=True,
                       capture_output=True, input=(PASSPHRASE + "\n").encode())
        failures += run_scenes(env, LOCKED_SCENES, first="Passphrase")
    finally:
        subprocess.run(["rm", "-rf", home])
    for f in failures:
        print(f)
    total = len(FIRST_START) + len(SCENES) + len(LOCKED_SCENES)
    print(f"{total - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
