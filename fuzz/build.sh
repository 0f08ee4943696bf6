#!/bin/sh
# Builds the metadata fuzzer with clang, libFuzzer, ASan and UBSan from the
# segment editor and EXIF reader sources. Usage: fuzz/build.sh [output]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../platform_v618/src"
out=${1:-"$here/metadata_fuzz"}
CXX=${CXX:-clang++-14}
command -v "$CXX" >/dev/null 2>&1 || CXX=clang++
"$CXX" -std=c++2b -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$here/compat" -I "$src" \
  "$here/metadata_fuzz.cpp" \
  "$src/jpeg_segments/jpeg_segments.cpp" \
  "$src/exif/exif.cpp" "$src/exif/known_tags.cpp" \
  "$src/os/error.cpp" \
  -lfmt -o "$out"
echo "built $out"
