#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds tarnex into build/.
# Safe to run again: every step is skipped when its result is already in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TARNEX_BUILD_DIR:-"$root/build"}

packages=(cmake ninja-build g++ pkg-config openssl ca-certificates
          libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
          libjpeg62-turbo-dev libpng-dev libwebp-dev libtiff-dev
          python3 python3-onnx python3-numpy time)
# An npm that came with the machine's own Node.js serves as well as Debian's.
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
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
