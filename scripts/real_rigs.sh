#!/usr/bin/env bash
# Renders the "real rigs" page of the gallery: a few real screen setups and demo cases in a
# few looks, drawn by an older build and by the current one side by side, so the page shows
# what a change did to pictures a VJ would see. Each case gives the whole frame scaled down
# and a crop at full size where the difference lies.
#
# usage: scripts/real_rigs.sh BEFORE_TOOL AFTER_TOOL [BEFORE_LABEL]
#   BEFORE_TOOL, AFTER_TOOL: built build/<dir>/tools/preview/marovesque of each version.
#   BEFORE_TOOL "keep" leaves the "before" pictures as they are (made by an older run) and
#   draws only the "now" ones.
# Writes docs/gallery/real-rigs/*.png and docs/gallery/real-rigs.md. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
before=${1:?usage: real_rigs.sh BEFORE_TOOL AFTER_TOOL [BEFORE_LABEL]}
after=${2:?usage: real_rigs.sh BEFORE_TOOL AFTER_TOOL [BEFORE_LABEL]}
label=${3:-before}
setups=../shared/fixtures/setups
out=docs/gallery/real-rigs
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name | title | crop (WxH+X+Y at 1920x1080, from the top left) | input | render arguments
cases=(
  "ldcamp-diamond|LD Camp strips, \"Diamond Chain\": strip ends|640x360+80+220|black|--look|Diamond Chain|--file|$setups/dramamine__bermuda__LD_Camp_Final.xml"
  "ldcamp-joined|LD Camp strips joined (\"Join Borders\", from slice 2): junctions|640x360+480+340|black|--file|$setups/dramamine__bermuda__LD_Camp_Final.xml|--set|Slice From=2|--set|Join Borders=on"
  "faces-polygon|2_Faces, polygon 23: a spike and a sharp corner|320x480+975+470|black|--file|$setups/matzemayr__Resolume-Arena__2_Faces.xml|--set|Slice From=23|--set|Slice To=23"
  "ldcamp-gold|LD Camp strips, \"Gold Frame\"|640x360+80+220|black|--look|Gold Frame|--file|$setups/dramamine__bermuda__LD_Camp_Final.xml"
  "demo-bold|Demo, \"Bold Stage\": 70 px bars|640x270+520+820|black|--look|Bold Stage"
  "demo-marquee|Demo, \"Marquee\": dash colours and their glow|480x360+1380+100|black|--look|Marquee"
  "demo-fill|Demo, \"Fill Opacity\" 0.6: star and ring pieces|640x480+1340+80|black|--set|Fill Opacity=0.6"
  "demo-glow80|Demo, \"Glow Size\" 80 over grey|640x480+640+120|grey|--set|Glow Size=80"
  "grid-64x36|Grid 64 x 36|640x360+640+700|black|--grid|64x36"
)

grey="$tmp/grey.png"
convert -size 64x64 xc:'rgb(200,200,200)' "$grey"

{
  printf '# Real rigs\n\n'
  printf 'Real screen setups from hosts and a few demo cases, drawn by `scripts/real_rigs.sh` at\n'
  printf '1920x1080 over black (one over flat grey), %s and now. Each row shows the whole frame\n' "$label"
  printf 'scaled down and a crop at full size where the difference lies.\n\n'
  printf '| case | %s | now | %s, crop | now, crop |\n|---|---|---|---|---|\n' "$label" "$label"
} > "$out.md"

for c in "${cases[@]}"; do
  IFS='|' read -r -a f <<< "$c"
  name=${f[0]}
  title=${f[1]}
  crop=${f[2]}
  input=${f[3]}
  [ "$input" = grey ] && input=$grey
  args=("${f[@]:4}")
  for side in before after; do
    [ "$side" = before ] && [ "$before" = keep ] && continue
    tool=$before
    [ "$side" = after ] && tool=$after
    echo "real_rigs: $name ($side)"
    "$tool" render "${args[@]}" --input "$input" --size 1920x1080 --out "$tmp/$name-$side.png" \
      >/dev/null
    convert "$tmp/$name-$side.png" -filter Triangle -resize 480x270 -strip "$out/$name-$side.png"
    convert "$tmp/$name-$side.png" -crop "$crop" +repage -strip "$out/$name-$side-crop.png"
  done
  printf '| %s | ![](real-rigs/%s-before.png) | ![](real-rigs/%s-after.png) | ![](real-rigs/%s-before-crop.png) | ![](real-rigs/%s-after-crop.png) |\n' \
    "$title" "$name" "$name" "$name" "$name" >> "$out.md"
done
du -ch "$out"/*.png | tail -n 1
