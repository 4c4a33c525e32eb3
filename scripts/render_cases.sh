#!/usr/bin/env bash
# Renders a fixed set of cases through a built `marovesque` tool, or compares two such sets
# pixel by pixel. Used to prove that a change meant to keep the picture keeps it bit for bit:
# render the cases with the build before the change and with the build after it, compare.
#
#   scripts/render_cases.sh render TOOL OUTDIR [SETUPS_DIR]
#   scripts/render_cases.sh compare DIR_A DIR_B
#
# TOOL is a built build/<dir>/tools/preview/marovesque. SETUPS_DIR holds real screen setup
# files (default ../shared/fixtures/setups beside the checkout; skipped when absent).
#
# The cases: the demo in every look; every setup with the default look, with "Join Borders"
# and with a "Corner Radius"; a grid, the full frame, fills, round joins, glow off; and frames
# of animation at fixed time steps. The plug-in animates by its own clock but takes at most
# 0.1 s per frame, and exactly 0.1 s after a pause over 0.6 s: frames paced one second apart
# (--fps 1) therefore step by exactly 0.1 s, and the first frame of an instance by 0, so their
# pictures repeat from run to run. A look takes two frames of its own, unpaced, before the
# ones drawn, and its dash speed moves the pattern in the second by however long the first
# took; so the look cases lock the dashes to the host's beat ("BPM Sync", which places the
# pattern from the bar phase alone once that moves: the second paced frame), hold the colour
# effect and the chase still, and keep only that frame. The other animated cases set their
# values with --set.
#
# compare prints one line per case that differs (pixels differing) and a total; exit 1 when
# any case differs or is missing on one side.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
render)
  tool=${2:?usage: render TOOL OUTDIR [SETUPS_DIR]}
  out=${3:?usage: render TOOL OUTDIR [SETUPS_DIR]}
  setups=${4:-../shared/fixtures/setups}
  tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
  mkdir -p "$out"
  n=0
  shot() {  # shot NAME ARGS...: one PNG (or NAME_0000.png ... with --frames)
    local name=$1
    shift
    if ! "$tool" render --input checker "$@" --out "$out/$name.png" >/dev/null 2>"$out/$name.log"; then
      echo "render_cases: $name failed:" >&2
      cat "$out/$name.log" >&2
      exit 1
    fi
    rm -f "$out/$name.log"
    n=$((n + 1))
  }

  # The demo in every look, and the default.
  shot demo-default --size 1920x1080
  while IFS= read -r look; do
    [ -n "$look" ] || continue
    slug=$(echo "$look" | tr 'A-Z ' 'a-z-')
    shot "look-$slug" --size 1920x1080 --look "$look" --frames 2 --fps 1 --bpm 100 \
      --set "BPM Sync=1 Beat" --set "Color FX Speed=0" --set "Chase Speed=0"
    rm -f "$out/look-${slug}_0000.png"
  done < <("$tool" params | awk '$2 == "Look"' | grep -o '[A-Z][A-Za-z ]*=[0-9]*' |
    sed 's/=.*//' | sed '1d')

  # Other settings over the demo: each takes another path of the line and fill programs.
  shot demo-join-radius --size 1920x1080 --set "Join Borders=on" --set "Corner Radius=40"
  shot demo-round-join --size 1280x720 --set "Corner Join=Round" --set "Dashed Line=All"
  shot demo-fill --size 1280x720 --set "Fill Opacity=0.6" --set "Glow=0"
  shot demo-chase-fx --size 1280x720 --set "Chase Light=on" --set "Color FX=Gradient" \
    --set "Dash Shape=Slant"
  shot demo-frame-only --size 1280x720 --set "Frame Only=on" --set "Source Mix=0.5"
  shot demo-no-glow-mix --size 1280x720 --set "Glow=0" --set "Source Mix=0.3" \
    --set "Dashed Line=Outer + Inner" --set "Dash Shape=Dot"
  shot grid-4x2 --size 1920x1080 --grid 4x2
  shot grid-3x3-radius --size 1280x720 --grid 3x3 --set "Corner Radius=10" --set "Grid Gap=12"
  shot grid-64x36 --size 960x540 --grid 64x36
  shot full-frame --size 1920x1080 --full-frame
  shot full-frame-glow --size 960x540 --full-frame --set "Glow=2" --set "Glow Size=80"

  # Animation at fixed steps of 0.1 s (see above).
  shot anim-default --size 960x540 --frames 4 --fps 1
  shot anim-fx-chase --size 960x540 --frames 4 --fps 1 --set "Color FX=Rainbow Flow" \
    --set "Chase Light=on" --set "Dash Shape=Arrow"
  shot anim-bpm --size 960x540 --frames 4 --fps 1 --bpm 128 --set "BPM Sync=1 Beat" \
    --set "Color FX=Dash Colors" --set "Dash Speed=-60"

  # Real setups.
  if [ -d "$setups" ]; then
    for f in "$setups"/*.xml; do
      base=$(basename "$f" .xml | tr '@' '-')
      shot "setup-$base" --size 1920x1080 --file "$f"
      shot "setup-$base-join" --size 1920x1080 --file "$f" --set "Join Borders=on"
      shot "setup-$base-radius" --size 1280x720 --file "$f" --set "Corner Radius=12"
    done
  else
    echo "render_cases: no setups at $setups; rendered without them" >&2
  fi
  echo "render_cases: $n cases in $out"
  ;;
compare)
  a=${2:?usage: compare DIR_A DIR_B}
  b=${3:?usage: compare DIR_A DIR_B}
  total=0
  differing=0
  files=0
  status=0
  for fa in "$a"/*.png; do
    name=$(basename "$fa")
    fb="$b/$name"
    files=$((files + 1))
    if [ ! -f "$fb" ]; then
      echo "missing in $b: $name"
      status=1
      continue
    fi
    cmp -s "$fa" "$fb" && continue
    # PNG bytes may differ where pixels do not (encoder settings): count pixels.
    px=$(compare -metric AE "$fa" "$fb" null: 2>&1 || true)
    px=${px%% *}
    if [ "$px" != "0" ]; then
      echo "$name: $px pixels differ"
      total=$((total + ${px%.*}))
      differing=$((differing + 1))
      status=1
    fi
  done
  for fb in "$b"/*.png; do
    [ -f "$a/$(basename "$fb")" ] || { echo "missing in $a: $(basename "$fb")"; status=1; }
  done
  echo "compare: $files pictures, $differing differ, $total pixels differ in all"
  exit $status
  ;;
*)
  sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
  ;;
esac
