#!/usr/bin/env bash
# windows_package_test.sh BUILD-DIR SAMPLE-JPEG: makes the Windows package from the build,
# unpacks it into a fresh folder and runs the sample of its README under Wine as a user
# would: from a folder of their own, tarnex.exe by its full path.
set -euo pipefail
build=$(cd "$1" && pwd)
sample=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

TARNEX_WINDOWS_BUILD_DIR="$build" bash "$root/scripts/package_windows.sh" "$tmp/package.zip" >/dev/null
# Folder names with spaces and letters outside ASCII, as under "C:\Program Files" and in a
# user's own folders; a UTF-8 locale carries them to Wine intact.
export LC_ALL=C.UTF-8
# Unpacked by another implementation than the one that wrote it.
python3 -m zipfile -e "$tmp/package.zip" "$tmp/Prögramme für Fotos"
pkg="$tmp/Prögramme für Fotos/tarnex-windows-x64"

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

readme=$(tr -d '\r' <"$pkg/README-windows.txt")
# The requirement of onnxruntime.dll, and where to get it.
flat=$(tr -s ' \n' '  ' <<<"$readme")
[[ $flat == *"Microsoft Visual C++ Redistributable for Visual Studio 2015-2022 (x64)"* ]] ||
  fail "the README does not name the Visual C++ Redistributable"
[[ $flat == *"https://aka.ms/vs/17/release/vc_redist.x64.exe"* ]] ||
  fail "the README does not give the Visual C++ Redistributable's download address"

# The sample: a cd into the user's folder, then tarnex.exe by its full path, quoted.
sample_lines=$(grep -m1 -A1 '^cd /d "' <<<"$readme") || fail "the README's sample has no cd /d line"
command=${sample_lines#*$'\n'}
command_form='^"([A-Za-z]:\\[^"]*)\\tarnex\.exe" (--in-file [^"]*)$'
[[ $command =~ $command_form ]] ||
  fail "the line after the README's cd is no command with tarnex.exe's full path: $command"
example_dir=${BASH_REMATCH[1]}
read -r -a args <<<"${BASH_REMATCH[2]}"
[[ ${#args[@]} -ge 4 && ${args[2]} == --out-file ]] || fail "unexpected sample command: $command"
in_file=${args[1]}
out_file=${args[3]}
second_out="${out_file%.*}.tarnex.${out_file##*.}"
[[ $flat == *"use the folder where you unpacked this package"* ]] ||
  fail "the README does not say that $example_dir stands for the unpacked folder"
[[ $flat == *"$second_out"* ]] || fail "the README does not name the second run's $second_out"

user="$tmp/Bilder von Zoë"
mkdir "$user" "$tmp/appdata"
cp "$sample" "$user/$in_file"
exe="Z:${pkg//\//\\}\\tarnex.exe"
run_sample() {
  local status=0
  (cd "$user" && TARNEX_TEST_APPDATA="Z:${tmp//\//\\}\\appdata" "$build/wine-run" "$exe" "${args[@]}" \
     >"$tmp/stdout" 2>"$tmp/stderr") || status=$?
  [[ $status -eq 0 ]] || fail "$1 run of the sample exited with $status: $(cat "$tmp/stderr")"
}
is_jpeg() { [[ $(head -c 2 "$1" | od -An -tx1 | tr -d ' ') == ffd8 ]]; }

run_sample "the first"
[[ -s "$user/$out_file" ]] || fail "the sample wrote no $out_file into the user's folder"
is_jpeg "$user/$out_file" || fail "$out_file is no JPEG"
cp "$user/$out_file" "$tmp/first-output"
# Nothing lands beside tarnex.exe.
actual=$(cd "$pkg" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ "$actual" == "$expected" ]] || fail "the sample changed the package folder:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

run_sample "the second"
[[ -s "$user/$second_out" ]] || fail "the second run wrote no $second_out"
is_jpeg "$user/$second_out" || fail "$second_out is no JPEG"
cmp -s "$user/$out_file" "$tmp/first-output" || fail "the second run changed the first $out_file"
cmp -s "$user/$in_file" "$sample" || fail "the sample changed its input $in_file"
# The log folder the README names.
[[ -s "$tmp/appdata/Tarsivo/Velmora/logs/Velmora_rCURRENT.log" ]] || fail "no log file in the roaming folder"
echo "package ok: $command"
