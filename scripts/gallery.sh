#!/usr/bin/env bash
# Renders every ready-made look over the demo stage into docs/gallery/<look>.png (small PNGs
# for the README) and writes docs/gallery/index.md, a table of them.
#
# Each look is drawn at the composition's own size (line widths are output px, so a small
# render would show the lines far too thick for the stage) and scaled down for the page.
#
# usage: scripts/gallery.sh [build-dir]      (default: build/linux; built if the tool is missing)
# environment: GALLERY_SIZE (default 480x270), GALLERY_RENDER_SIZE (default 1920x1080),
# GALLERY_SETUP (default examples/demo_stage.xml), GALLERY_INPUT (default black: the lines and
# their glow as they show over a dark picture)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
size=${GALLERY_SIZE:-480x270}
render_size=${GALLERY_RENDER_SIZE:-1920x1080}
setup=${GALLERY_SETUP:-examples/demo_stage.xml}
input=${GALLERY_INPUT:-black}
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
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
{
  printf '# Looks\n\nThe %d ready-made looks over `%s`, rendered by `scripts/gallery.sh`' \
    "${#looks[@]}" "$setup"
  printf ', drawn at %s over the "%s" input and scaled to %s.\n\n' "$render_size" "$input" "$size"
  printf 'Real screen setups, before and after the clean-up of narrow slices, corners, glow and\n'
  printf 'fills: [real rigs](real-rigs.md) (`scripts/real_rigs.sh`).\n\n' 
  printf '| | | |\n|---|---|---|\n'
} > "$out/index.md"

row=""
n=0
for look in "${looks[@]}"; do
  file="$(slug "$look").png"
  printf 'rendering %-15s -> %s/%s\n' "$look" "$out" "$file"
  "$tool" render --file "$setup" --look "$look" --input "$input" --size "$render_size" \
    --out "$tmp/$file" >/dev/null
  convert "$tmp/$file" -filter Triangle -resize "$size" -strip "$out/$file"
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
