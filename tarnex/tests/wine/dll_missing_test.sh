#!/usr/bin/env bash
# dll_missing_test.sh WINE-RUN TARNEX-EXE SAMPLE-JPEG: tarnex.exe copied alone into a folder,
# without the onnxruntime.dll it loads from there. A photograph ends with a message that names
# the DLL and the folder, with or without the Visual C++ runtime, and nothing is written.
set -euo pipefail
wine_run=$1
exe=$2
sample=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A space and a letter outside ASCII in the folder's name; a UTF-8 locale carries it to Wine.
export LC_ALL=C.UTF-8
alone="$tmp/Mes outils é"
mkdir "$alone" "$tmp/appdata" "$tmp/photos"
cp "$exe" "$alone/tarnex.exe"
cp "$sample" "$tmp/photos/photo.jpg"
export TARNEX_TEST_APPDATA="Z:${tmp//\//\\}\\appdata"
folder="Z:${alone//\//\\}"

expected="Error: onnxruntime.dll is missing from $folder: tarnex.exe needs onnxruntime.dll beside it, \
in the same folder"
# With the Visual C++ runtime and without it: the missing file is what the user must fix.
for overrides in "" "msvcp140,msvcp140_1,vcruntime140,vcruntime140_1=d"; do
  status=0
  (cd "$tmp/photos" && WINEDLLOVERRIDES=$overrides "$wine_run" "$folder\\tarnex.exe" -i photo.jpg -o out.jpg \
     >"$tmp/out" 2>"$tmp/err" </dev/null) || status=$?
  what="with WINEDLLOVERRIDES='$overrides'"
  [[ $status -eq 1 ]] || fail "$what the run exited with $status: $(cat "$tmp/err")"
  # The error to the end of standard error: no system error as a cause, which would send
  # the user to the Visual C++ runtime.
  [[ $(sed -n '/^Error: /,$p' "$tmp/err") == "$expected" ]] ||
    fail "$what the error is not the missing file's:"$'\n'"$(cat "$tmp/err")"
  [[ ! -e $tmp/photos/out.jpg ]] || fail "$what the failed run wrote out.jpg"
done
echo "missing onnxruntime.dll ok"
