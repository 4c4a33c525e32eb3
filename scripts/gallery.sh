#!/usr/bin/env bash
# Renders every ready-made look over the demo stage into docs/gallery/<look>.png (small PNGs
# for the README) and writes docs/gallery/index.md, a table of them.
#
# usage: scripts/gallery.sh [build-dir]      (default: build/linux; built if the tool is missing)
# environment: GALLERY_SIZE (default 480x270), GALLERY_FRAMES (default 1),
# GALLERY_SETUP (default examples/demo_stage.xml)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
size=${GALLERY_SIZE:-480x270}
frames=${GALLERY_FRAMES:-1}
setup=${GALLERY_SETUP:-examples/demo_stage.xml}
out=docs/gallery
tool="$build/tools/preview/marovesque"

if [ ! -x "$tool" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target marovesque Marovesque
fi

# The element names of the "Look" parameter, after "Custom" (which is no look).
looks=(
  "Classic Triple" "Neon Runway" "Thin Tech" "Bold Stage" "Dotted Pearl" "Arrow Flow"
  "Diamond Chain" "Laser Twin" "Marquee" "Slant Tape" "Rainbow Rail" "Pulse Gate" "Ice Rail"
  "Gold Frame" "Police" "Fire Run" "Sunset" "Ocean" "Toxic" "Purple Haze" "Party Cycle"
  "Double Track" "Twin Dash"
)

slug() { printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-'; }

mkdir -p "$out"
{
  printf '# Looks\n\nThe %d ready-made looks over `%s`, rendered by `scripts/gallery.sh`' \
    "${#looks[@]}" "$setup"
  printf ' at %s, frame %d at 60 fps.\n\n' "$size" "$frames"
  printf '| | | |\n|---|---|---|\n'
} > "$out/index.md"

row=""
n=0
for look in "${looks[@]}"; do
  file="$(slug "$look").png"
  printf 'rendering %-15s -> %s/%s\n' "$look" "$out" "$file"
  "$tool" render --file "$setup" --look "$look" --size "$size" --frames "$frames" --fps 60 \
    --out "$out/$file" >/dev/null
  row+="| ![$look]($file)<br>$look "
  n=$((n + 1))
  if [ $((n % 3)) -eq 0 ]; then
    printf '%s|\n' "$row" >> "$out/index.md"
    row=""
  fi
done
if [ -n "$row" ]; then
  while [ $((n % 3)) -ne 0 ]; do row+="| "; n=$((n + 1)); done
  printf '%s|\n' "$row" >> "$out/index.md"
fi
du -ch "$out"/*.png | tail -n 1
