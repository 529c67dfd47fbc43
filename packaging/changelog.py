#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns CHANGELOG.md into the Debian package's changelog and the AppStream releases.

    changelog.py CHANGELOG.md VERSION debian OUT --revision N --maintainer "NAME <ADDRESS>"
    changelog.py CHANGELOG.md VERSION metainfo TEMPLATE OUT

VERSION is the program's version: the newest release in CHANGELOG.md must be that one, so a
version raised in one place and not the other stops the build. In TEMPLATE the line holding
%RELEASES% is replaced by the <release> elements.
"""
import argparse
import datetime as dt
import email.utils
import re
import sys
import textwrap
from pathlib import Path
from xml.sax.saxutils import escape

HEADING = re.compile(r"^## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})$")


class ChangelogError(Exception):
    pass


def read_releases(text):
    """[(version, date, [item, ...])], newest first, as the file lists them."""
    releases = []
    for number, line in enumerate(text.splitlines(), 1):
        heading = HEADING.match(line)
        if heading:
            version, day = heading.groups()
            try:
                date = dt.date.fromisoformat(day)
            except ValueError:
                raise ChangelogError(f"line {number}: {day} is not a date")
            releases.append((version, date, []))
        elif line.startswith("## "):
            raise ChangelogError(f"line {number}: a release heading reads '## [VERSION] - YYYY-MM-DD'")
        elif not releases or not line.strip():
            continue
        elif line.startswith("- "):
            releases[-1][2].append(line[2:].strip())
        elif line.startswith("  ") and releases[-1][2]:
            releases[-1][2][-1] += " " + line.strip()
        else:
            raise ChangelogError(f"line {number}: a change is one '- ' item, continued on indented lines")
    if not releases:
        raise ChangelogError("no release heading '## [VERSION] - YYYY-MM-DD'")
    for version, _, items in releases:
        if not items:
            raise ChangelogError(f"release {version} lists no change")
    for (newer, newer_date, _), (older, older_date, _) in zip(releases, releases[1:]):
        key = lambda v: tuple(int(n) for n in v.split("."))
        if key(newer) <= key(older) or newer_date < older_date:
            raise ChangelogError(f"release {newer} is listed above {older}: newest first, with later dates")
    return releases


def plain(item):
    """Markdown's inline marks mean nothing in a text changelog or in AppStream."""
    return re.sub(r"\*\*|`", "", item)


def stamps(releases):
    """Noon UTC on each release's day; releases of one day an hour apart, in order, since
    each entry of a Debian changelog must be later than the one before."""
    out, previous = [], None
    for _, date, _ in reversed(releases):
        stamp = dt.datetime.combine(date, dt.time(12, 0), dt.timezone.utc)
        if previous and stamp <= previous:
            stamp = previous + dt.timedelta(hours=1)
        out.append(stamp)
        previous = stamp
    return out[::-1]


def debian(releases, package, revision, maintainer):
    out = []
    for (version, _, items), stamp in zip(releases, stamps(releases)):
        out.append(f"{package} ({version}-{revision}) unstable; urgency=medium\n\n")
        for item in items:
            out.append(textwrap.fill(plain(item), 78, initial_indent="  * ", subsequent_indent="    ",
                                     break_on_hyphens=False) + "\n")
        out.append(f"\n -- {maintainer}  {email.utils.format_datetime(stamp)}\n\n")
    return "".join(out).rstrip("\n") + "\n"


def metainfo_releases(releases, indent):
    out = [f"{indent}<releases>"]
    for version, date, items in releases:
        out.append(f'{indent}  <release version="{version}" date="{date.isoformat()}">')
        out.append(f"{indent}    <description>")
        out.append(f"{indent}      <ul>")
        out.extend(f"{indent}        <li>{escape(plain(item))}</li>" for item in items)
        out.append(f"{indent}      </ul>")
        out.append(f"{indent}    </description>")
        out.append(f"{indent}  </release>")
    out.append(f"{indent}</releases>")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("changelog", type=Path)
    parser.add_argument("version")
    kinds = parser.add_subparsers(dest="kind", required=True)
    deb = kinds.add_parser("debian")
    deb.add_argument("out", type=Path)
    deb.add_argument("--package", default="penwick")
    deb.add_argument("--revision", required=True)
    deb.add_argument("--maintainer", required=True)
    meta = kinds.add_parser("metainfo")
    meta.add_argument("template", type=Path)
    meta.add_argument("out", type=Path)
    args = parser.parse_args()

    try:
        releases = read_releases(args.changelog.read_text(encoding="utf-8"))
        if releases[0][0] != args.version:
            raise ChangelogError(f"the newest release is {releases[0][0]}, but the program's version is "
                                 f"{args.version}: add its release heading")
    except ChangelogError as e:
        sys.exit(f"{args.changelog}: {e}")

    if args.kind == "debian":
        args.out.write_text(debian(releases, args.package, args.revision, args.maintainer), encoding="utf-8")
    else:
        lines = args.template.read_text(encoding="utf-8").splitlines()
        marks = [i for i, line in enumerate(lines) if "%RELEASES%" in line]
        if len(marks) != 1:
            sys.exit(f"{args.template}: expected one line holding %RELEASES%")
        line = lines[marks[0]]
        lines[marks[0]] = metainfo_releases(releases, line[: len(line) - len(line.lstrip())])
        args.out.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
