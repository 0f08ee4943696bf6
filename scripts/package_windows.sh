#!/usr/bin/env bash
# package_windows.sh [ZIP]: makes the Windows package, by default dist/tarnex-windows-x64.zip,
# from the Windows build (build-windows, or TARNEX_WINDOWS_BUILD_DIR) that
# `scripts/setup.sh --windows` made: tarnex.exe without its debug information,
# onnxruntime.dll, README-windows.txt and the licence texts of everything inside.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNEX_WINDOWS_BUILD_DIR:-"$root/build-windows"}
zip_path=$(realpath -m "${1:-"$root/dist/tarnex-windows-x64.zip"}")
name=tarnex-windows-x64

fail() { echo "package_windows: $*" >&2; exit 1; }
[[ -f "$build/tarnex.exe" && -f "$build/onnxruntime.dll" ]] ||
  fail "no tarnex.exe and onnxruntime.dll in $build: run scripts/setup.sh --windows first"
command -v zip >/dev/null || fail "zip is missing: run scripts/setup.sh --windows"
cache="$build/CMakeCache.txt"
[[ -f "$cache" ]] || fail "no $cache: run scripts/setup.sh --windows first"
# The libraries the executable was linked with.
deps=$(sed -n 's/^CMAKE_FIND_ROOT_PATH:[A-Z]*=//p' "$cache")
[[ -d "$deps/share/licenses" ]] ||
  fail "$deps keeps no licence texts: run scripts/setup.sh --windows to rebuild the libraries"

# ONNX Runtime's licence texts belong to the onnxruntime.dll that ships. A copied tree's cache
# still names the ONNX Runtime of the tree it was configured in, which may since have changed
# or gone: take them from the first of this tree's ONNX Runtime and the configured one whose
# DLL is the build's.
configured_ort=$(sed -n 's/^TARNEX_ORT_DIR:[A-Z]*=//p' "$cache")
candidates=("$root/.deps/onnxruntime")
if [[ -n "$configured_ort" && $(realpath -m "$configured_ort") != $(realpath -m "${candidates[0]}") ]]; then
  candidates+=("$configured_ort")
fi
ort=""
reasons=""
for candidate in "${candidates[@]}"; do
  if [[ ! -f "$candidate/bin/onnxruntime.dll" ]]; then
    reasons+=$'\n'"  $candidate/bin/onnxruntime.dll is missing"
  elif ! cmp -s "$candidate/bin/onnxruntime.dll" "$build/onnxruntime.dll"; then
    reasons+=$'\n'"  $candidate/bin/onnxruntime.dll differs from the build's"
  elif [[ ! -f "$candidate/LICENSE" || ! -f "$candidate/ThirdPartyNotices.txt" ]]; then
    reasons+=$'\n'"  $candidate keeps no LICENSE and ThirdPartyNotices.txt"
  else
    ort=$candidate
    break
  fi
done
if [[ -z "$ort" ]]; then
  fix="run scripts/setup.sh --windows to fetch ONNX Runtime into $root/.deps and rebuild $build"
  # CMake refuses a cache that was made in another folder.
  configured_in=$(sed -n 's/^CMAKE_CACHEFILE_DIR:[A-Z]*=//p' "$cache")
  if [[ -n "$configured_in" && $(realpath -m "$configured_in") != $(realpath -m "$build") ]]; then
    fix="remove $cache (it was made in $configured_in), then $fix"
  fi
  fail "no licence texts of ONNX Runtime for $build/onnxruntime.dll:$reasons"$'\n'"$fix"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pkg="$work/$name"
mkdir -p "$pkg/licenses"

x86_64-w64-mingw32-strip --strip-debug -o "$pkg/tarnex.exe" "$build/tarnex.exe"
cp "$build/onnxruntime.dll" "$pkg/"

# Windows users read this with Notepad: CRLF line ends.
sed 's/$/\r/' >"$pkg/README-windows.txt" <<'EOF'
tarnex for Windows x64
======================

tarnex replaces the background of photographs with a plain colour. A segmentation network
built into tarnex.exe finds the subject (ONNX Runtime on the CPU, onnxruntime.dll); the
photograph is composited over a CSS colour at its own size and written as JPEG, PNG, WebP,
BMP or TIFF. Keep tarnex.exe and onnxruntime.dll in the same folder.

tarnex.exe needs the Microsoft Visual C++ Redistributable for Visual Studio 2015-2022 (x64),
which ONNX Runtime (onnxruntime.dll) is built with. Most PCs have it already; otherwise
install it from Microsoft:

https://aka.ms/vs/17/release/vc_redist.x64.exe

Without it, tarnex.exe --help still works, and processing a photograph ends with an error
that names it.

Run tarnex from a folder of your own, not from the folder of tarnex.exe: the command below
writes its result into the folder it runs in, and under Program Files you may not write.
Open a command prompt in the folder of a photograph photo.jpg, for example your Pictures
folder, and run tarnex.exe by its full path in double quotes. The path below is an example:
use the folder where you unpacked this package.

cd /d "%USERPROFILE%\Pictures"
"C:\Program Files\tarnex-windows-x64\tarnex.exe" --in-file photo.jpg --out-file photo-white.jpg --background white

The result is photo-white.jpg beside photo.jpg: the subject on white. Run the same command a
second time and it writes photo-white.tarnex.jpg: the first result is not overwritten unless
you add --overwrite.

The photographs of a folder photos to PNG cut-outs in cutouts, run in the folder that holds
photos:

"C:\Program Files\tarnex-windows-x64\tarnex.exe" --in-dir photos --out-dir cutouts --output-format png --background transparent

tarnex.exe --help lists every option.

Log records go to the console and to the log files in
%APPDATA%\Tarsivo\Velmora\logs (for example C:\Users\you\AppData\Roaming\Tarsivo\Velmora\logs);
tarnex.exe --show-system-info prints that folder.

The licence texts of tarnex's parts are in the folder licenses.
EOF

lic="$pkg/licenses"
cp "$ort/LICENSE" "$lic/ONNX-Runtime-LICENSE.txt"
cp "$ort/ThirdPartyNotices.txt" "$lic/ONNX-Runtime-ThirdPartyNotices.txt"
cp "$root/licenses/IS-Net-weights.txt" "$lic/"
for library in libjpeg-turbo libpng libwebp libtiff fmt; do
  [[ -d "$deps/share/licenses/$library" ]] || fail "no licence text of $library in $deps"
  for f in "$deps/share/licenses/$library"/*; do
    base=${f##*/}
    [[ $base == *.* ]] || base+=.txt
    cp "$f" "$lic/$library-$base"
  done
done
# Linked in statically: zlib (MinGW's), the GCC runtime (libgcc, libstdc++, with the GCC
# Runtime Library Exception), the MinGW-w64 runtime and winpthreads.
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$lic/zlib-copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$lic/MinGW-GCC-runtime-copyright.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$lic/MinGW-w64-runtime-winpthreads-copyright.txt"

(cd "$work" && zip -q -X -r -9 package.zip "$name")
mkdir -p "$(dirname "$zip_path")"
mv -f "$work/package.zip" "$zip_path"
echo "$zip_path"
