#!/usr/bin/env bash
# Whole runs pinned to 2 processors (as `taskset -c 0,1`, a container's cpuset or a CPU quota of
# 2 gives a program) of this build and of another, e.g. one from before the thread pools were
# sized by the processors the process may use: 4 photographs of 0.3 to 24 MP as PNG cut-outs
# (-b transparent), median wall time of 3 runs each, and the most threads at once.
# usage: bench/pinned_run.sh [OTHER-TARNEX] [PROCESSORS]   (PROCESSORS for taskset, default 0,1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNEX_BUILD_DIR:-"$root/build"}
other=${1:-}
cpus=${2:-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target tarnex_exe make_bench_photos >/dev/null
mkdir -p "$work/in"
for size in "640 480" "2000 1500" "4000 3000" "6000 4000"; do
  read -r w h <<<"$size"
  "$build/bench/make_bench_photos" "$root/samples/grace_hopper.jpg" "$work/$w" 1 "$w" "$h"
  mv "$work/$w/photo_0.jpg" "$work/in/photo_${w}x$h.jpg"
done

# one LABEL TARNEX: seconds and most threads of one pinned run, on a line.
one() {
  local exe=$2 start end most=0 tasks
  export XDG_STATE_HOME="$work/state-$1"
  start=$(date +%s.%N)
  taskset -c "$cpus" "$exe" --in-dir "$work/in" --out-dir "$work/out-$1" --overwrite \
    --output-format png -b transparent >/dev/null 2>"$work/err-$1" &
  local pid=$!
  while [[ -d /proc/$pid/task ]]; do
    tasks=(/proc/"$pid"/task/*)
    ((${#tasks[@]} > most)) && most=${#tasks[@]}
    sleep 0.01
  done
  wait "$pid" || { cat "$work/err-$1"; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v m="$most" 'BEGIN { printf "%.2f %d\n", b - a, m }'
}

# runs LABEL TARNEX: the median of 3, the runs taken in turn with the other build's.
declare -A times threads
labels=(this)
[[ -n $other ]] && labels+=(other)
for round in 1 2 3; do
  for label in "${labels[@]}"; do
    exe="$build/tarnex"
    [[ $label == other ]] && exe=$other
    read -r secs most < <(one "$label" "$exe")
    times[$label]+="$secs "
    threads[$label]=$most
  done
done
echo "== 4 photographs (0.3, 3, 12, 24 MP) as PNG cut-outs, pinned to processors $cpus of $(nproc --all)"
for label in "${labels[@]}"; do
  median=$(tr ' ' '\n' <<<"${times[$label]}" | grep . | sort -g | sed -n 2p)
  echo "$label: median $median s of ${times[$label]}; most threads at once: ${threads[$label]}"
done
