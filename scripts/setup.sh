#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds tarnex into build/.
# With --windows it also cross-builds build-windows/tarnex.exe with MinGW-w64 and
# sets up Wine to run the Windows tests.
# Safe to run again: every step is skipped when its result is already in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TARNEX_BUILD_DIR:-"$root/build"}
windows_build_dir=${TARNEX_WINDOWS_BUILD_DIR:-"$root/build-windows"}
windows=false
for arg in "$@"; do
  case $arg in
    --windows) windows=true ;;
    *) echo "usage: setup.sh [--windows]" >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++ pkg-config openssl ca-certificates
          libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
          libjpeg62-turbo-dev libpng-dev libwebp-dev libtiff-dev
          python3 python3-onnx python3-numpy time)
# An npm that came with the machine's own Node.js serves as well as Debian's.
command -v npm >/dev/null || packages+=(npm)
# The cross toolchain, nasm for libjpeg-turbo's SIMD, dpkg-dev for apt-get source,
# Wine (wine64 runs the programs, wine adds /usr/bin/wine) and zip for the package.
$windows && packages+=(g++-mingw-w64-x86-64-posix nasm libz-mingw-w64-dev dpkg-dev wine64 wine zip)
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

if $windows; then
  windows_deps=$("$root/scripts/build_windows_deps.sh")
  # A cache made against other library builds names files that may be gone.
  cache_file="$windows_build_dir/CMakeCache.txt"
  if [[ -f "$cache_file" ]] && ! grep -qx "CMAKE_FIND_ROOT_PATH:[A-Z]*=$windows_deps" "$cache_file"; then
    rm -f "$cache_file"
  fi
  cmake -S "$root" -B "$windows_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$windows_deps" >/dev/null
  cmake --build "$windows_build_dir"
  # The Wine prefix, made once.
  "$windows_build_dir/wine-run"
fi
