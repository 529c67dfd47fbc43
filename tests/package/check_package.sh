#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the built .deb as a distribution would (lintian, AppStream, hardening, its control
# fields), then unpacks it into a temporary root and runs the programs from there, away
# from the build tree: they must find their library, models and fonts.
# Usage: check_package.sh BUILD_DIR VERSION APP_ID SOURCE_DIR
set -eu
build=$1 version=$2 app_id=$3 source=$4
deb=$(ls -t "$build"/penwick_*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ] || [ "$build/penwick" -nt "$deb" ] || [ "$build/penwick-cli" -nt "$deb" ]; then
  echo "no package newer than the build in $build: run scripts/package" >&2
  exit 1
fi
fail() { echo "$*" >&2; exit 1; }

# The package as a distribution sees it: no error or warning, and no override.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >&2 || fail "lintian found errors or warnings in $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version-1" ] || fail "Version is $(field Version), expected $version-1"
field Homepage | grep -q '^https://' || fail "no Homepage"
field Depends | grep -q libqt6widgets6 || fail "Depends lacks Qt"
# No maintainer scripts: the private library needs no ldconfig.
ar t "$deb" | grep -qx data.tar.xz || fail "the package's data is not xz-compressed"
ar p "$deb" control.tar.gz | tar -tz | grep -E 'post|pre' && fail "the package has maintainer scripts"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
icons=""
for size in 16 22 24 32 48 64 128 256 512; do
  icons="$icons share/icons/hicolor/${size}x$size/apps/$app_id.png"
  file "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q ", $size x $size," ||
    fail "the $size px icon is not $size x $size"
done
for f in bin/penwick bin/penwick-cli lib/x86_64-linux-gnu/penwick/libtensorflowlite_c.so \
  share/penwick/assets/models/emotion_classification.tflite share/penwick/assets/models/sentiment_classification.tflite \
  share/penwick/assets/models/emotion_classification.vocab.txt share/penwick/assets/models/sentiment_classification.vocab.txt \
  share/penwick/assets/images/icon.png share/penwick/fonts/fa-solid-900.ttf share/applications/$app_id.desktop \
  share/icons/hicolor/scalable/apps/$app_id.svg $icons share/metainfo/$app_id.metainfo.xml \
  share/doc/penwick/MODEL_CARD.md share/doc/penwick/README.md share/doc/penwick/copyright \
  share/doc/penwick/changelog.Debian.gz share/doc/penwick/changelog.gz \
  share/man/man1/penwick.1.gz share/man/man1/penwick-cli.1.gz; do
  [ -f "$root/usr/$f" ] || fail "missing /usr/$f"
done
# The user's README, not the developers'.
grep -q 'scripts/' "$root/usr/share/doc/penwick/README.md" && fail "the packaged README is the developers' one"

appstreamcli validate --pedantic --no-net --explain "$root/usr/share/metainfo/$app_id.metainfo.xml" >&2 ||
  fail "AppStream metadata does not validate"
appstreamcli validate-tree --pedantic --no-net "$root" >/dev/null ||
  { appstreamcli validate-tree --pedantic --no-net "$root" >&2; exit 1; }
# The screenshots it names are the ones scripts/screenshots --appstream keeps in the repository.
for shot in $(sed -n 's|.*<image[^>]*>.*/packaging/screenshots/\([^<]*\)</image>.*|\1|p' "$root/usr/share/metainfo/$app_id.metainfo.xml"); do
  [ -f "$source/packaging/screenshots/$shot" ] || fail "AppStream names the screenshot $shot, which packaging/screenshots lacks"
done
# Debian 12's hardening (control-flow protection is not among its defaults) in what we
# build; the bundled library is hardened upstream.
hardening-check --nocfprotection "$root/usr/bin/penwick" "$root/usr/bin/penwick-cli" >&2 ||
  fail "the programs lack Debian's hardening"

# The private library is found through the program's own run path, not the build's.
ldd "$root/usr/bin/penwick-cli" | grep -q "$root/usr/bin/../lib/x86_64-linux-gnu/penwick/libtensorflowlite_c.so" ||
  { echo "penwick-cli does not load the packaged library" >&2; ldd "$root/usr/bin/penwick-cli" >&2; exit 1; }

cd "$root"
export XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
# No display at all: --version and --help must not need one.
out=$(nodisplay usr/bin/penwick --version)
[ "$out" = "penwick $version" ] || fail "penwick --version said: $out"
nodisplay usr/bin/penwick --help | grep -q "^usage: penwick" || fail "penwick --help gave no usage"
# Each manual page says what --help says (word for word, whatever the line breaks).
for program in penwick penwick-cli; do
  page=$(MANWIDTH=1000 man -E ascii -l "usr/share/man/man1/$program.1.gz" 2>/dev/null | tr -s ' \n' '  ')
  env -u XDG_DATA_HOME HOME='~' usr/bin/$program --help > "$root/help"
  while IFS= read -r line; do
    line=$(echo "$line" | tr -s ' ' ' ' | sed 's/^ //; s/ $//')
    [ -z "$line" ] || case "$page" in *"$line"*) ;; *) fail "man $program lacks the --help line: $line" ;; esac
  done < "$root/help"
done
out=$(printf 'What a wonderful, happy day with my friends' | usr/bin/penwick-cli classify 2>/dev/null)
echo "$out" | grep -Eq '^\{noteId: [0-9a-f-]+, emotionLabel: (sadness|joy|love|anger|fear|surprise), emotionScore: [0-9.e-]+, sentimentLabel: (NEGATIVE|POSITIVE), sentimentScore: [0-9.e-]+\}$' ||
  fail "penwick-cli classify said: $out"
# The window program starts from the package: models load and a first frame is painted.
QT_QPA_PLATFORM=offscreen PENWICK_STARTUP_PROBE=1 timeout 60 usr/bin/penwick | grep -q '^first-frame ' ||
  fail "the packaged penwick did not start"
echo "package ok: $deb"
