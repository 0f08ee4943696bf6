#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds tarnex into build/.
# Safe to run again: every step is skipped when its result is already in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TARNEX_BUILD_DIR:-"$root/build"}

packages=(cmake ninja-build g++ clang pkg-config openssl ca-certificates npm
          libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
          libjpeg62-turbo-dev libpng-dev libwebp-dev libtiff-dev
          python3 python3-onnx python3-numpy libimage-exiftool-perl time)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come from another source than Debian's package; keep that one.
if command -v npm >/dev/null; then
  missing=("${missing[@]/npm}")
fi
missing=(${missing[@]+"${missing[@]}"})
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$root/scripts/fetch_onnxruntime.sh"
"$root/scripts/build_model.sh"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir"
