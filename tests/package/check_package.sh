#!/bin/sh
# Unpacks the built .deb into a temporary root and runs the programs from there,
# away from the build tree: they must find their library, models and fonts.
# Usage: check_package.sh BUILD_DIR VERSION
set -eu
build=$1 version=$2
deb=$(ls -t "$build"/penwick_*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ] || [ "$build/penwick" -nt "$deb" ] || [ "$build/penwick-cli" -nt "$deb" ]; then
  echo "no package newer than the build in $build: run scripts/package" >&2
  exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in bin/penwick bin/penwick-cli lib/penwick/libtensorflowlite_c.so \
  share/penwick/assets/models/emotion_classification.tflite share/penwick/assets/models/sentiment_classification.tflite \
  share/penwick/assets/models/emotion_classification.vocab.txt share/penwick/assets/models/sentiment_classification.vocab.txt \
  share/penwick/assets/images/icon.png share/penwick/fonts/fa-solid-900.ttf share/applications/penwick.desktop \
  share/icons/hicolor/256x256/apps/penwick.png share/metainfo/dev.penwick.Penwick.metainfo.xml \
  share/doc/penwick/MODEL_CARD.md; do
  [ -f "$root/usr/$f" ] || { echo "missing /usr/$f" >&2; exit 1; }
done
# The private library is found through the program's own run path, not the build's.
ldd "$root/usr/bin/penwick-cli" | grep -q "$root/usr/bin/../lib/penwick/libtensorflowlite_c.so" ||
  { echo "penwick-cli does not load the packaged library" >&2; ldd "$root/usr/bin/penwick-cli" >&2; exit 1; }
appstreamcli validate-tree --no-net "$root" >/dev/null ||
  { appstreamcli validate-tree --no-net "$root" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "Depends lacks Qt" >&2; exit 1; }

cd "$root"
export XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
# No display at all: --version and --help must not need one.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM usr/bin/penwick --version)
[ "$out" = "penwick $version" ] || { echo "penwick --version said: $out" >&2; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM usr/bin/penwick --help | grep -q "^usage: penwick" ||
  { echo "penwick --help gave no usage" >&2; exit 1; }
out=$(printf 'What a wonderful, happy day with my friends' | usr/bin/penwick-cli classify 2>/dev/null)
echo "$out" | grep -Eq '^\{noteId: [0-9a-f-]+, emotionLabel: (sadness|joy|love|anger|fear|surprise), emotionScore: [0-9.e-]+, sentimentLabel: (NEGATIVE|POSITIVE), sentimentScore: [0-9.e-]+\}$' ||
  { echo "penwick-cli classify said: $out" >&2; exit 1; }
# The window program starts from the package: models load and a first frame is painted.
QT_QPA_PLATFORM=offscreen PENWICK_STARTUP_PROBE=1 timeout 60 usr/bin/penwick | grep -q '^first-frame ' ||
  { echo "the packaged penwick did not start" >&2; exit 1; }
echo "package ok: $deb"
