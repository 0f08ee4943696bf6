#!/bin/sh
# Builds the decoder fuzzer with clang, libFuzzer, ASan and UBSan from the
# imaging codec sources. Usage: fuzz/build_decode.sh [output]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../platform_v618/src"
out=${1:-"$here/decode_fuzz"}
CXX=${CXX:-clang++-14}
command -v "$CXX" >/dev/null 2>&1 || CXX=clang++
"$CXX" -std=c++2b -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$here/compat" -I "$src" \
  "$here/decode_fuzz.cpp" \
  "$src"/imaging/decode*.cpp "$src"/imaging/encode*.cpp "$src/imaging/image.cpp" \
  "$src/os/error.cpp" \
  -ljpeg -lpng16 -ltiff -lwebp -lfmt -o "$out"
echo "built $out"
