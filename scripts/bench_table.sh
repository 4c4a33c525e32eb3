#!/usr/bin/env bash
# The frame benchmark of two builds side by side, as the Markdown table of the README's
# benchmark section.
#
#   scripts/bench_table.sh OLD_BUILD_DIR NEW_BUILD_DIR [REPEATS]
#
# Runs OLD_BUILD_DIR/bench/bench_render_frames and NEW_BUILD_DIR/bench/bench_render_frames in
# turn (old, new, old, new ...; REPEATS runs of each, default 3) in one sitting, over the frame
# rows only (BENCH_FILTER overrides the filter, default '^Frame/'), and prints on standard
# output a table with one line per frame row: the range (lowest-highest over the runs) of the
# frame time as a ratio to the bare copy of the input measured in the same run (counter
# x_copy), for the old build and the new one; the fragment-shader invocations of one frame
# (counter fragments) and the pixels within reach of an outline (counter reach_px), from the
# new build. A row or counter that a build does not have shows "-". Below the table: the four
# instances against four times one (counter x_one) and the resident memory per instance when
# the new build has them, the builds with their commits, and the load average. Progress goes to
# standard error; the raw JSON of every run stays in a temporary folder named there.
set -euo pipefail

usage="usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR [REPEATS]"
old=${1:?$usage}
new=${2:?$usage}
repeats=${3:-3}
filter=${BENCH_FILTER:-^Frame/}
for dir in "$old" "$new"; do
  if [ ! -x "$dir/bench/bench_render_frames" ]; then
    echo "$0: no $dir/bench/bench_render_frames" >&2
    exit 2
  fi
done

# The commit a build directory was made from: its source directory's HEAD, "+changes" when the
# checkout differs from it (the build may or may not include them).
commit_of() {
  local src
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -z "$src" ] || ! git -C "$src" rev-parse --short HEAD >/dev/null 2>&1; then
    echo "unknown commit"
    return
  fi
  local id
  id=$(git -C "$src" rev-parse --short HEAD)
  if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then id="$id+changes"; fi
  echo "$id"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_table.XXXXXX")
echo "bench_table: runs in $work" >&2
load_start=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo "?")
for ((i = 1; i <= repeats; i++)); do
  for side in old new; do
    if [ "$side" = old ]; then dir=$old; else dir=$new; fi
    echo "bench_table: run $i of $repeats, $side ($dir)" >&2
    # A run that fails leaves no file: its rows show "-" or fewer runs.
    "$dir/bench/bench_render_frames" --benchmark_filter="$filter" --benchmark_format=json \
      --benchmark_out_format=json --benchmark_out="$work/$side.$i.json" >/dev/null 2>"$work/$side.$i.log" ||
      echo "bench_table: run $i of $side failed (see $work/$side.$i.log)" >&2
  done
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo "?")

python3 - "$work" "$repeats" "$old" "$(commit_of "$old")" "$new" "$(commit_of "$new")" \
  "$load_start" "$load_end" <<'EOF'
import glob, json, os, re, sys

work, repeats, old_dir, old_commit, new_dir, new_commit, load_start, load_end = sys.argv[1:9]

def row_name(run):
    # "Frame/FullFrame/min_time:3.000/manual_time" -> "Frame/FullFrame"
    name = run.get("run_name") or run.get("name", "")
    return re.sub(r"(/(min_time|manual_time|iterations|repeats)[^/]*)+$", "", name)

def load(side):
    rows, order, runs = {}, [], 0
    for path in sorted(glob.glob(os.path.join(work, side + ".*.json"))):
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        runs += 1
        for run in data.get("benchmarks", []):
            if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
                continue
            name = row_name(run)
            if name not in rows:
                rows[name] = {}
                order.append(name)
            for key, value in run.items():
                if isinstance(value, (int, float)) and not isinstance(value, bool):
                    rows[name].setdefault(key, []).append(float(value))
    return rows, order, runs

old_rows, old_order, old_runs = load("old")
new_rows, new_order, new_runs = load("new")

def values(rows, name, key):
    return rows.get(name, {}).get(key, [])

def ratio_range(rows, name):
    v = values(rows, name, "x_copy")
    if not v:
        return "-"
    lo, hi = min(v), max(v)
    return f"{lo:.2f}" if f"{lo:.2f}" == f"{hi:.2f}" else f"{lo:.2f}–{hi:.2f}"

def count(rows, name, key):
    v = [x for x in values(rows, name, key) if x >= 0]
    if not v:
        return "-"
    lo, hi = min(v), max(v)
    text = lambda x: f"{x / 1e6:.2f} M"
    return text(lo) if text(lo) == text(hi) else f"{text(lo)}–{text(hi)}"

names = new_order + [n for n in old_order if n not in new_rows]
print("| frame row | old × copy | new × copy | fragments per frame | pixels within reach |")
print("|---|---:|---:|---:|---:|")
for name in names:
    print(f"| {name} | {ratio_range(old_rows, name)} | {ratio_range(new_rows, name)} | "
          f"{count(new_rows, name, 'fragments')} | {count(new_rows, name, 'reach_px')} |")
print()
for name in names:
    one = values(new_rows, name, "x_one")
    if one:
        print(f"- {name}: the instances' frame against as many times one instance's frame "
              f"(x_one): {min(one):.2f}–{max(one):.2f}.")
    first, following = values(new_rows, name, "kib_first"), values(new_rows, name, "kib_next")
    if first and following:
        print(f"- {name}: resident memory of the first instance {first[0] / 1024:.1f} MiB, of each "
              f"further one {following[0] / 1024:.1f} MiB (VmRSS, first run of the row).")
print(f"- Old: `{old_dir}` ({old_commit}), new: `{new_dir}` ({new_commit}); {old_runs} and "
      f"{new_runs} runs of {repeats}, alternately in one sitting; load average "
      f"{load_start} at the start, {load_end} at the end.")
EOF
