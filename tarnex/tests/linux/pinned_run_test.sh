#!/usr/bin/env bash
# pinned_run_test.sh TARNEX PHOTO...: a run pinned to one processor (taskset, as a container or
# a scheduler pins a program) sizes its thread pools by that processor, not by the machine: it
# runs with a handful of threads, and writes what an unpinned run writes.
set -euo pipefail
exe=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_STATE_HOME="$tmp/state"
mkdir "$tmp/in"
cp "$@" "$tmp/in/"

# run LABEL [PINNING...]: the run's most threads at once, counted in /proc while it runs, into
# $most.
run() {
  local label=$1
  shift
  "$@" "$exe" --in-dir "$tmp/in" --out-dir "$tmp/out-$label" >"$tmp/$label.out" 2>"$tmp/$label.err" </dev/null &
  local pid=$! tasks
  most=0
  while [[ -d /proc/$pid/task ]]; do
    tasks=(/proc/"$pid"/task/*)
    ((${#tasks[@]} > most)) && most=${#tasks[@]}
    sleep 0.005
  done
  wait "$pid" || fail "$label run exited with $?: $(cat "$tmp/$label.err")"
}

run pinned taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')"
pinned=$most
run free
free=$most
echo "most threads at once: $pinned pinned to one processor, $free on all $(nproc) of this process"

# Main, the photograph's own-stack thread, the logger's two, the blocking pool's few and what
# ONNX Runtime starts for a run of one thread; without the pinning counted, one more each for
# every processor of the machine.
((pinned <= 10)) || fail "pinned to one processor the run had $pinned threads at once"
if (($(nproc) >= 4)); then
  # ONNX Runtime keeps a worker per processor but one for the whole of a run.
  ((free >= $(nproc) + 2 && free > pinned)) || fail "unpinned the run had only $free threads at once"
fi

for out in "$tmp/out-free"/*; do
  cmp -s "$out" "$tmp/out-pinned/${out##*/}" || fail "${out##*/} differs between the two runs"
done
[[ $(ls "$tmp/out-free" | wc -l) -eq $# && $(ls "$tmp/out-pinned" | wc -l) -eq $# ]] || fail "not every photograph was written"
echo "pinned run ok"
