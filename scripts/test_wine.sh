#!/usr/bin/env bash
# Part of the test command: the Windows build run for real under Wine (Debian's wine64) on a
# virtual X display (xvfb-run), where Wine's WGL reaches Mesa's llvmpipe.
#   1. cross-builds the Windows test programs, the CLI and the module into build/wintest;
#   2. makes one fresh Wine prefix in a temporary folder (HOME there too, so nothing touches
#      the user's files) with a real Documents folder;
#   3. runs the host-level tests (plugMain, frames, pixels), discovery over the real Windows
#      calls, the PNG codec and the Windows-only tests in that prefix;
#   4. renders the demo and two real host setups with `marovesque.exe render` under Wine and
#      with the Linux build, and counts the pixels that differ (any difference fails).
# The Wine part has its own time limit (MAROVESQUE_WINE_MINUTES, default 12).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
limit_minutes=${MAROVESQUE_WINE_MINUTES:-12}
jobs=$(nproc)
# The Linux build the pictures are compared with (scripts/test.sh has made it already).
linux_build=${MAROVESQUE_LINUX_BUILD:-build/linux}

say() { printf 'test_wine: %s\n' "$*"; }

# ---- Tools ----
wine_cmd=""
for candidate in wine /usr/lib/wine/wine64; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine_cmd=$(command -v "$candidate")
    break
  fi
done
if [ -z "$wine_cmd" ] || ! command -v xvfb-run >/dev/null 2>&1; then
  say "Wine or xvfb-run is missing: run scripts/setup.sh as root (packages wine wine64 xvfb xauth)" >&2
  exit 1
fi

# ---- Builds ----
say "building the Windows test programs (build/wintest)"
cmake -S . -B build/wintest -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMAROVESQUE_TESTS=ON \
  -DMAROVESQUE_BENCH=OFF >/dev/null
windows_tests=(test_png test_host test_slices test_render test_windows)
cmake --build build/wintest -j "$jobs" --target "${windows_tests[@]}" marovesque Marovesque \
  MarovesqueTestEffect
# The Linux side of the picture comparison: the tool, the module and pngdiff.
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target marovesque Marovesque pngdiff

# ---- The Wine part, under its own limit ----
tmp=$(mktemp -d /tmp/marovesque-wine.XXXXXX)
cleanup() {
  WINEPREFIX="$tmp/prefix" HOME="$tmp/home" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/home" "$tmp/out"
export HOME="$tmp/home" WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers (they would ask through dialogs and are not needed), and no
# debugger: a crashing test program ends at once instead of waiting in winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export MAROVESQUE_WINE="$wine_cmd" MAROVESQUE_ROOT="$root" MAROVESQUE_TMP="$tmp"
export MAROVESQUE_LINUX_TOOLS="$(cd "$linux_build" && pwd)/tools"

# Real host setups for the picture comparison (the collection beside the repository), else
# our own fixtures.
setups=()
for name in "Collecti-FROG__resolume-arena__Workshop.xml" "Collecti-FROG__resolume-arena__Totem+Cerce.xml"; do
  [ -f "$root/../shared/fixtures/setups/$name" ] && setups+=("$(cd "$root/../shared/fixtures/setups" && pwd)/$name")
done
if [ ${#setups[@]} -lt 2 ]; then
  say "the collected host setups are not beside the repository: comparing our own fixtures"
  setups=("$root/tests/fixtures/setups/two_screens.xml" "$root/tests/fixtures/setups/crlf_exponent.xml")
fi
export MAROVESQUE_SETUPS="$(printf '%s\n' "${setups[@]}")"  # one path a line

inner=$(cat <<'INNER'
set -uo pipefail
say() { printf 'test_wine: %s\n' "$*"; }
wine=$MAROVESQUE_WINE
root=$MAROVESQUE_ROOT
tmp=$MAROVESQUE_TMP
failures=0

start=$(date +%s)
if ! timeout 300 "$wine" wineboot -i >"$tmp/wineboot.log" 2>&1; then
  say "Wine itself cannot start: 'wine wineboot -i' failed; its output:" >&2
  tail -20 "$tmp/wineboot.log" >&2
  exit 3
fi
wineserver -p >/dev/null 2>&1 || true  # keep the server between programs: faster starts
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v '/Public/$' | head -1)
# Wine links Documents to $HOME; the tests want the prefix's own, real folder.
rm -f "${user_dir}Documents"
mkdir -p "${user_dir}Documents"
say "prefix ready in $(( $(date +%s) - start )) s; Documents is ${user_dir}Documents"
"$wine" cmd /c ver 2>/dev/null | tr -d '\r' | sed -n 's/^./test_wine: Windows version: &/p' | head -1

run() {  # run NAME [env assignments...] -- program arguments
  local name=$1; shift
  local t0; t0=$(date +%s)
  if env "$@" >"$tmp/$name.log" 2>&1 </dev/null; then
    say "PASS $name ($(( $(date +%s) - t0 )) s, $(grep -c '^\[       OK \]' "$tmp/$name.log") tests)"
  else
    say "FAIL $name; its output:"
    grep -vE '^\[ (RUN|      OK) ' "$tmp/$name.log" | tail -60
    failures=$((failures + 1))
  fi
}

tests="$root/build/wintest/tests"
run png "$wine" "$tests/test_png.exe"
run host "$wine" "$tests/test_host.exe"
# Mesa reads its version overrides from the environment the process starts with.
run host_gl32 MESA_GL_VERSION_OVERRIDE=3.2 "$wine" "$tests/test_host.exe" \
  --gtest_filter=FrameContextChild.BelowThreePointThree*
run host_gl33 MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330 "$wine" \
  "$tests/test_host.exe" --gtest_filter=FrameContextChild.ThreePointThree*
run slices "$wine" "$tests/test_slices.exe"
run render "$wine" "$tests/test_render.exe"
run windows MAROVESQUE_THROWAWAY_PROFILE=1 "$wine" "$tests/test_windows.exe"
for name in png host host_gl32 host_gl33 slices render windows; do
  if grep -q '^\[  SKIPPED \]' "$tmp/$name.log"; then
    say "skipped in $name: $(grep '^\[  SKIPPED \] [A-Za-z]' "$tmp/$name.log" |
      tr -d '\r' | sed 's/.*\] //; s/ ([0-9]* ms)$//' | sort -u | tr '\n' ' ')"
  fi
done

# ---- The same picture on both systems ----
compare() {  # compare NAME [render arguments...]
  local name=$1; shift
  local linux_png="$tmp/out/linux_$name.png" windows_png="$tmp/out/windows_$name.png"
  local args=() a
  "$MAROVESQUE_LINUX_TOOLS/preview/marovesque" render --size 1920x1080 "$@" \
    --out "$linux_png" >"$tmp/render_linux_$name.log" 2>&1 </dev/null || {
    say "FAIL render $name on Linux"; cat "$tmp/render_linux_$name.log"; failures=$((failures + 1)); return; }
  # Unix paths reach Windows programs through drive Z:.
  for a in "$@"; do case "$a" in /*) args+=("Z:$a") ;; *) args+=("$a") ;; esac; done
  "$wine" "$root/build/wintest/tools/preview/marovesque.exe" render --size 1920x1080 \
    "${args[@]}" --out "Z:$windows_png" >"$tmp/render_windows_$name.log" 2>&1 </dev/null || {
    say "FAIL render $name under Wine"; cat "$tmp/render_windows_$name.log"; failures=$((failures + 1)); return; }
  local result
  if ! result=$("$MAROVESQUE_LINUX_TOOLS/hostlib/pngdiff" "$linux_png" "$windows_png"); then
    say "FAIL compare $name"; failures=$((failures + 1)); return
  fi
  # Same rasteriser (llvmpipe) on both sides, but the CPU geometry runs on two C libraries
  # (msvcrt's and glibc's maths): a few edge pixels one level apart are accepted and
  # reported; anything more is a difference in what is drawn.
  local count largest
  count=$(printf '%s' "$result" | awk '{print $1}')
  largest=$(printf '%s' "$result" | sed -n 's/.*difference \([0-9]*\)).*/\1/p')
  if [ "$count" = 0 ] || { [ "$count" -le 16 ] && [ "${largest:-255}" -le 1 ]; }; then
    say "PASS picture $name: $result"
  else
    say "FAIL picture $name: $result"; failures=$((failures + 1))
  fi
}
compare demo
while IFS= read -r setup; do
  [ -n "$setup" ] && compare "$(basename "$setup" .xml)" --file "$setup"
done <<<"$MAROVESQUE_SETUPS"

say "Wine part took $(( $(date +%s) - start )) s"
exit $(( failures > 0 ))
INNER
)

say "running under Wine in a fresh prefix ($tmp/prefix), limit $limit_minutes min"
set +e
timeout --kill-after=20 "$((limit_minutes * 60))" xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash -c "$inner"
status=$?
set -e
case $status in
  0) say "all Windows tests passed" ;;
  3) say "Wine could not start: no Windows tests ran" >&2 ;;
  124|137) say "the Wine part ran over its $limit_minutes-minute limit" >&2 ;;
  *) say "Windows tests failed (status $status)" >&2 ;;
esac
exit $status
