#!/usr/bin/env bash
# windows_package_test.sh BUILD-DIR SAMPLE-JPEG: makes the Windows package from the build,
# unpacks it into a fresh folder and runs the sample command of its README there under Wine.
set -euo pipefail
build=$(cd "$1" && pwd)
sample=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

TARNEX_WINDOWS_BUILD_DIR="$build" bash "$root/scripts/package_windows.sh" "$tmp/package.zip" >/dev/null
# Unpacked by another implementation than the one that wrote it.
python3 -m zipfile -e "$tmp/package.zip" "$tmp/unpacked"
pkg="$tmp/unpacked/tarnex-windows-x64"

expected="README-windows.txt
licenses/IS-Net-weights.txt
licenses/MinGW-GCC-runtime-copyright.txt
licenses/MinGW-w64-runtime-winpthreads-copyright.txt
licenses/ONNX-Runtime-LICENSE.txt
licenses/ONNX-Runtime-ThirdPartyNotices.txt
licenses/fmt-LICENSE.rst
licenses/libjpeg-turbo-LICENSE.md
licenses/libjpeg-turbo-README.ijg
licenses/libpng-LICENSE.txt
licenses/libtiff-LICENSE.md
licenses/libwebp-COPYING.txt
licenses/libwebp-PATENTS.txt
licenses/zlib-copyright.txt
onnxruntime.dll
tarnex.exe"
actual=$(cd "$pkg" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ "$actual" == "$expected" ]] || fail "package contents differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
for f in "$pkg"/licenses/*; do [[ -s "$f" ]] || fail "${f##*/} is empty"; done
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$pkg/licenses/MinGW-GCC-runtime-copyright.txt" ||
  fail "the GCC runtime library exception is missing"
grep -q 'winpthreads' "$pkg/licenses/MinGW-w64-runtime-winpthreads-copyright.txt" ||
  fail "the winpthreads licence is missing"
if x86_64-w64-mingw32-objdump -h "$pkg/tarnex.exe" | grep -q '\.debug_'; then
  fail "tarnex.exe still carries debug information"
fi
cmp -s "$pkg/onnxruntime.dll" "$build/onnxruntime.dll" || fail "onnxruntime.dll is not the build's"

# The README's sample command, as a user would type it in the unpacked folder.
command=$(tr -d '\r' <"$pkg/README-windows.txt" | grep -m1 '^tarnex.exe --in-file ') ||
  fail "the README has no sample command"
read -r -a args <<<"${command#tarnex.exe }"
in_file=${args[1]}
out_file=${args[3]}
[[ ${args[0]} == --in-file && ${args[2]} == --out-file ]] || fail "unexpected sample command: $command"
cp "$sample" "$pkg/$in_file"
mkdir "$tmp/appdata"
status=0
(cd "$pkg" && TARNEX_TEST_APPDATA="Z:${tmp//\//\\}\\appdata" "$build/wine-run" tarnex.exe "${args[@]}" \
   >"$tmp/stdout" 2>"$tmp/stderr") || status=$?
[[ $status -eq 0 ]] || fail "the sample command exited with $status: $(cat "$tmp/stderr")"
[[ -s "$pkg/$out_file" ]] || fail "the sample command wrote no $out_file"
[[ $(head -c 2 "$pkg/$out_file" | od -An -tx1 | tr -d ' ') == ffd8 ]] || fail "$out_file is no JPEG"
# The log folder the README names.
[[ -s "$tmp/appdata/Tarsivo/Velmora/logs/Velmora_rCURRENT.log" ]] || fail "no log file in the roaming folder"
echo "package ok: $command"
