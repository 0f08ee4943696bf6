#!/usr/bin/env bash
# Whole runs of the built program on N large photographs: wall time per photograph, the split
# between inference and the rest (from pipeline_bench), and peak memory.
# usage: bench/whole_run.sh [N] [WIDTH HEIGHT]     (default 4 photographs of 4000 x 3000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNEX_BUILD_DIR:-"$root/build"}
n=${1:-4} width=${2:-4000} height=${3:-3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target tarnex_exe make_bench_photos pipeline_bench >/dev/null
"$build/bench/make_bench_photos" "$root/samples/grace_hopper.jpg" "$work/in" "$n" "$width" "$height"
export XDG_STATE_HOME="$work/state"

echo "== $n photographs of $width x $height, JPEG to JPEG"
start=$(date +%s.%N)
/usr/bin/time -v "$build/tarnex" --in-dir "$work/in" --out-dir "$work/out" --overwrite \
  2> "$work/time.txt" >/dev/null || { cat "$work/time.txt"; exit 1; }
end=$(date +%s.%N)
python3 - "$start" "$end" "$n" "$work/time.txt" <<'PY'
import re, sys
start, end, n, path = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
text = open(path).read()
peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
print(f"wall time: {end - start:.2f} s in all, {(end - start) / n:.2f} s per photograph (session build included)")
print(f"peak memory: {peak / 1024:.0f} MiB")
PY
echo "== stages of one photograph (pipeline_bench)"
"$build/bench/pipeline_bench" "$work/in/photo_0.jpg"
