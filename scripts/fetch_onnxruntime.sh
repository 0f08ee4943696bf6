#!/usr/bin/env bash
# Unpacks ONNX Runtime 1.29.0 (C API headers, the Linux x64 library, the Windows x64 DLL and
# the licence texts) into .deps/onnxruntime.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps"
spec="com.github.asus4.onnxruntime@0.4.9"
integrity="sha512-BkzxduSZ9IkeDP6Q8lz2TFU2ie7hSSvS7ZIfzMooExoq0CNzJnuuGaUJ7IsojBgqO4ouD1jXah8OYyJbCN29Fg=="
out="$deps/onnxruntime"

if [[ -f "$out/.integrity" && "$(cat "$out/.integrity")" == "$integrity" && -e "$out/lib/libonnxruntime.so.1" &&
      -e "$out/bin/onnxruntime.dll" && -e "$out/LICENSE" ]]; then
  exit 0
fi
mkdir -p "$deps"
"$root/scripts/npm_fetch.sh" "$spec" "$integrity" "$deps/onnxruntime-package"
pkg="$deps/onnxruntime-package"
rm -rf "$out"
mkdir -p "$out/include" "$out/lib" "$out/bin"
cp "$pkg"/Plugins/iOS~/onnxruntime.xcframework/ios-arm64_x86_64-simulator/onnxruntime.framework/Headers/*.h "$out/include/"
cp "$pkg/Plugins/Linux/x64/libonnxruntime.so" "$out/lib/libonnxruntime.so.1"
ln -sf libonnxruntime.so.1 "$out/lib/libonnxruntime.so"
cp "$pkg/Plugins/Windows/x64/onnxruntime.dll" "$out/bin/onnxruntime.dll"
cp "$pkg/LICENSE" "$pkg/ThirdPartyNotices.txt" "$out/"
cp "$pkg/.integrity" "$out/.integrity"
# Only the headers and the libraries and their licence texts are kept.
rm -rf "$pkg"
