#!/usr/bin/env bash
# Runs `marovesque check` over every shared screen setup x every look at 960x540, the listed
# fault cases, a few at 1920x1080 and a few with rounded corners, and writes a markdown table
# of the counts.
#   scripts/check_matrix.sh TOOL [OUT_MD]     (OUT_MD defaults to docs/picture_check.md)
# MODULE=path/to/Marovesque.so checks the pictures of another build of the plug-in with this
# tool (the "before" table: an older module, today's measures).
# One check draws five or six frames; the whole matrix takes about 20 min on 2 busy cores.
set -u
TOOL=${1:?usage: check_matrix.sh TOOL [OUT_MD]}
HERE=$(cd "$(dirname "$0")/.." && pwd)
OUT=${2:-$HERE/docs/picture_check.md}
SETUPS=$(cd "$HERE/../shared/fixtures/setups" && pwd)
TMP=$(mktemp)
trap 'rm -f "$TMP"' EXIT

# The looks by name, from the "Look" row of the parameter listing ("Custom=0 | Classic
# Triple=1 | ..."), without "Custom".
looks=$("$TOOL" params | awk '$2 == "Look"' | grep -o '[A-Z][A-Za-z ]*=[0-9]*' | sed 's/=[0-9]*$//; s/^Look *//' | grep -v '^Custom$')
IFS=$'\n' read -r -d '' -a LOOKS < <(printf '%s\n' "$looks" && printf '\0')

row() {  # case label, then check arguments
  local label=$1
  shift
  local counts
  counts=$("$TOOL" check "$@" ${MODULE:+--module "$MODULE"} 2>/dev/null | tail -1)
  case $counts in
    beyond_reach=*) ;;
    *) counts="beyond_reach=? hard_steps=? darker=? fill_outside=? empty_cells=?" ;;
  esac
  echo "| $label | $(echo "$counts" | sed 's/[a-z_]*=//g; s/ / | /g') |" >>"$TMP"
}

start=$(date +%s)
S=$SETUPS
row "diamond chain, LD_Camp 1080p black" --look "Diamond Chain" --file "$S/dramamine__bermuda__LD_Camp_Final.xml" --size 1920x1080 --input black
row "2_Faces slice 23" --file "$S/matzemayr__Resolume-Arena__2_Faces.xml" --set "Slice From=23" --set "Slice To=23" --size 960x540
row "demo, Glow Size 80" --set "Glow Size=80" --size 960x540
row "demo, Fill Opacity 0.6" --set "Fill Opacity=0.6" --size 960x540
row "grid 64x36" --grid 64x36 --size 960x540
row "grid 4x2, Glow 0" --grid 4x2 --set "Glow=0" --size 960x540
row "demo, default look, black" --size 960x540 --input black
row "demo, default look, 1080p" --size 1920x1080
row "2_Faces, default look, 1080p" --file "$S/matzemayr__Resolume-Arena__2_Faces.xml" --size 1920x1080
# Rounded corners: the demo in every look, and every setup in the default look.
for look in "${LOOKS[@]}"; do
  [ -n "$look" ] || continue
  row "demo, $look, Corner Radius 12" --look "$look" --set "Corner Radius=12" --size 960x540
done
for setup in "$SETUPS"/*.xml; do
  row "$(basename "$setup" .xml), Corner Radius 12" --file "$setup" --set "Corner Radius=12" --size 960x540
done
for setup in "$SETUPS"/*.xml; do
  name=$(basename "$setup" .xml)
  for look in "${LOOKS[@]}"; do
    [ -n "$look" ] || continue
    row "$name, $look" --file "$setup" --look "$look" --size 960x540
  done
done
seconds=$(($(date +%s) - start))

{
  echo "# Picture check matrix"
  echo
  echo "Made by \`scripts/check_matrix.sh build/rel/tools/preview/marovesque\` ($((seconds / 60)) min"
  echo "in one run). Each row is one \`marovesque check\` (docs/render_tool.md defines the measures):"
  echo "960x540 unless the case says otherwise, the look's own input unless it says black."
  echo
  echo "- **beyond_reach**: pixels changed farther from every outline than the reach allows."
  echo "- **hard_steps**: pixels of the glow alone at a step no Gaussian glow makes."
  echo "- **darker**: pixels off every line darker than a flat grey input in a channel."
  echo "- **fill_outside**: pixels outside the outlines that the fill changed."
  echo "- **empty_cells**: grid cells (or units) with no line pixel."
  echo "- \`?\`: the check could not run (the setup is unreadable or a frame failed)."
  echo
  echo "| case | beyond_reach | hard_steps | darker | fill_outside | empty_cells |"
  echo "|---|---|---|---|---|---|"
  cat "$TMP"
} >"$OUT"
echo "$OUT: $(wc -l <"$TMP") cases in $seconds s"
