#!/usr/bin/env bash
# vc_runtime_test.sh WINE-RUN TARNEX-EXE SAMPLE-JPEG: tarnex.exe on a PC without the Visual C++
# runtime that onnxruntime.dll needs, simulated by taking Wine's own copies of those DLLs away.
# Help, usage errors and the system information work; a photograph ends with a message that
# says what is missing, and nothing is written.
set -euo pipefail
wine_run=$1
exe=$2
sample=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
no_vc_runtime="msvcp140,msvcp140_1,vcruntime140,vcruntime140_1=d"

# The system loader must not need onnxruntime.dll to start the program.
if x86_64-w64-mingw32-objdump -p "$exe" | grep -qi 'DLL Name: onnxruntime.dll'; then
  fail "tarnex.exe imports onnxruntime.dll"
fi

cd "$tmp"
mkdir appdata
export TARNEX_TEST_APPDATA="Z:${tmp//\//\\}\\appdata"
cp "$sample" photo.jpg
run() {  # run OUT-NAME ARGS...: exit code into $status, streams into OUT-NAME.{out,err}
  local name=$1
  shift
  status=0
  WINEDLLOVERRIDES=$no_vc_runtime "$wine_run" "$exe" "$@" >"$name.out" 2>"$name.err" </dev/null || status=$?
}

run help --help
[[ $status -eq 0 ]] || fail "--help exited with $status: $(cat help.err)"
grep -q '^Usage: tarnex.exe \[OPTIONS\]' help.out || fail "--help wrote no help: $(cat help.out)"

run usage --in-fil x
[[ $status -eq 2 ]] || fail "--in-fil x exited with $status"
grep -q "unexpected argument '--in-fil' found" usage.err || fail "no usage error: $(cat usage.err)"

run info --show-system-info
[[ $status -eq 0 ]] || fail "--show-system-info exited with $status: $(cat info.err)"
grep -q 'Press Enter to exit' info.out || fail "--show-system-info wrote no prompt"

run photo -i photo.jpg -o out.jpg
[[ $status -eq 1 ]] || fail "a photograph run exited with $status: $(cat photo.err)"
expected="Error: Failed to load onnxruntime.dll from the program's folder. ONNX Runtime needs the \
Microsoft Visual C++ Redistributable for Visual Studio 2015-2022 (x64); if it is missing, install it \
from https://aka.ms/vs/17/release/vc_redist.x64.exe"
grep -qxF "$expected" photo.err || fail "the error does not say what is missing: $(cat photo.err)"
# The system's own text for the missing module comes as the cause.
grep -qE '^    .+ \(os error 126\)$' photo.err || fail "no system error as the cause: $(cat photo.err)"
[[ ! -e out.jpg ]] || fail "the failed run wrote out.jpg"

# With the runtime in place the same run writes its photograph.
status=0
"$wine_run" "$exe" -i photo.jpg -o out.jpg >with.out 2>with.err </dev/null || status=$?
[[ $status -eq 0 ]] || fail "with the Visual C++ runtime the run exited with $status: $(cat with.err)"
[[ $(head -c 2 out.jpg | od -An -tx1 | tr -d ' ') == ffd8 ]] || fail "out.jpg is no JPEG"
echo "vc runtime ok"
