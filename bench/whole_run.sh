#!/usr/bin/env bash
# Whole runs of the built program on N large photographs, JPEG with the default colour and then
# PNG cut-outs (-b transparent): wall time per photograph from the log's time stamps, peak
# memory, and the stages of one photograph in both modes (from pipeline_bench).
# usage: bench/whole_run.sh [N] [WIDTH HEIGHT] [PHOTO...]
#   (default 4 photographs of 4000 x 3000 made from samples/grace_hopper.jpg; PHOTOs given
#   after the size are used as they are instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNEX_BUILD_DIR:-"$root/build"}
n=${1:-4} width=${2:-4000} height=${3:-3000}
shift $(( $# < 3 ? $# : 3 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target tarnex_exe make_bench_photos pipeline_bench >/dev/null
mkdir -p "$work/in"
if (($#)); then
  for photo in "$@"; do cp "$photo" "$work/in/"; done
  n=$#
else
  "$build/bench/make_bench_photos" "$root/samples/grace_hopper.jpg" "$work/in" "$n" "$width" "$height"
fi

run() {  # label, then the program's options
  local label=$1
  shift
  export XDG_STATE_HOME="$work/state-$label"
  echo "== $n photographs, $label"
  start=$(date +%s.%N)
  /usr/bin/time -v "$build/tarnex" --in-dir "$work/in" --out-dir "$work/out-$label" --overwrite "$@" \
    2> "$work/time-$label.txt" >/dev/null || { cat "$work/time-$label.txt"; exit 1; }
  end=$(date +%s.%N)
  python3 - "$start" "$end" "$n" "$work/time-$label.txt" "$XDG_STATE_HOME" "$work/times-$label.txt" <<'PY'
import glob, re, sys
from datetime import datetime
start, end, n, path, state, out = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6]
text = open(path).read()
peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
print(f"wall time: {end - start:.2f} s in all (session build included)")
print(f"peak memory: {peak / 1024:.0f} MiB")
began = {}
times = []
for line in open(glob.glob(f"{state}/**/*.log", recursive=True)[0]):
    m = re.match(r"\[(\S+ \S+) \S+\].*in_file=(\"[^\"]*\")", line)
    if not m:
        continue
    t = datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()
    if line.rstrip().endswith("Processing task"):
        began[m.group(2)] = t
    elif line.rstrip().endswith("Task processed successfully"):
        times.append((m.group(2), t - began[m.group(2)]))
with open(out, "w") as f:
    for name, secs in times:
        print(f"  {name}: {secs:.2f} s")
        f.write(f"{name} {secs}\n")
PY
}
run jpeg
run png-cutout --output-format png -b transparent
python3 - "$work/times-jpeg.txt" "$work/times-png-cutout.txt" <<'PY'
import sys
jpeg = dict(l.rsplit(" ", 1) for l in open(sys.argv[1]).read().splitlines())
png = dict(l.rsplit(" ", 1) for l in open(sys.argv[2]).read().splitlines())
print("== PNG cut-out / JPEG per photograph (target: at most 1.5)")
for name in jpeg:
    print(f"  {name}: {float(png[name]) / float(jpeg[name]):.2f}")
PY
echo "== stages of one photograph (pipeline_bench)"
first=$(ls "$work/in" | head -1)
"$build/bench/pipeline_bench" "$work/in/$first"
