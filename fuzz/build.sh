#!/bin/sh
# Builds a fuzzer with clang, libFuzzer, ASan and UBSan straight from the sources.
# Usage: fuzz/build.sh [metadata|decode] [output]
#   metadata: the JPEG segment editor and the EXIF reader (default)
#   decode:   decoding by content, every codec behind the signature dispatcher
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../platform_v618/src"
target=${1:-metadata}
out=${2:-"$here/${target}_fuzz"}
case "$target" in
  metadata)
    sources="$src/jpeg_segments/jpeg_segments.cpp $src/exif/exif.cpp $src/exif/known_tags.cpp"
    libs="-lfmt" ;;
  decode)
    sources="$(echo "$src"/imaging/decode*.cpp "$src"/imaging/encode*.cpp) $src/imaging/image.cpp"
    libs="-ljpeg -lpng16 -ltiff -lwebp -lfmt" ;;
  *) echo "usage: $0 [metadata|decode] [output]" >&2; exit 2 ;;
esac
CXX=${CXX:-clang++-14}
command -v "$CXX" >/dev/null 2>&1 || CXX=clang++
# shellcheck disable=SC2086  # the source and library lists are word lists
"$CXX" -std=c++2b -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$here/compat" -I "$src" \
  "$here/${target}_fuzz.cpp" $sources "$src/os/error.cpp" \
  $libs -o "$out"
echo "built $out"
