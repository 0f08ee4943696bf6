#!/usr/bin/env bash
# build_windows_deps.sh: builds the libraries the Windows executable links statically
# (libjpeg-turbo, libpng, libwebp, libtiff, fmt, GoogleTest) from Debian's source
# packages with the MinGW-w64 toolchain, and prints the folder they are installed in.
#
# The folder lies outside the clone, under ${XDG_CACHE_HOME:-~/.cache}/tarnex, and is
# named by the source revisions, the toolchain's version and this script's own hash:
# a second clone or the next CI run on the same machine reuses it.
# Progress goes to standard error; standard output carries only the folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
sources=(libjpeg-turbo libpng1.6 libwebp tiff fmtlib googletest)

say() { echo "windows deps: $*" >&2; }
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo

# apt-get source needs a deb-src entry for the archive the machine already uses.
ensure_deb_src() {
  [[ -n "$(apt-cache showsrc libpng1.6 2>/dev/null)" ]] && return 0
  local list=/etc/apt/sources.list.d/tarnex-deb-src
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list.sources" >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list | $sudo tee "$list.list" >/dev/null
  else
    say "no apt source to take a deb-src entry from"
    return 1
  fi
  say "added a deb-src entry for the archive in use; updating the package lists"
  $sudo apt-get update -qq
}

# The source revisions of package $1 that the archive lists, newest first. The
# security pool may list a revision whose files it no longer serves: fetching
# falls back to the next one.
listed_sources() {
  apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u |
    while read -r v; do printf '%s\n' "$v"; done |
    python3 -c '
import functools, subprocess, sys
def cmp(a, b):
    if a == b: return 0
    return 1 if subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0 else -1
print("\n".join(sorted(sys.stdin.read().split(), key=functools.cmp_to_key(cmp), reverse=True)))'
}

ensure_deb_src
declare -A candidates
key_text=""
for s in "${sources[@]}"; do
  candidates[$s]=$(listed_sources "$s")
  [[ -n "${candidates[$s]}" ]] || { say "the archive lists no source of $s"; exit 1; }
  key_text+="$s=$(echo ${candidates[$s]})"$'\n'
done
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
runtime_version=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
key_text+="g++=$compiler_version mingw-w64=$runtime_version zlib=$zlib_version"$'\n'
key_text+="$(sha256sum "$0" "$toolchain" | cut -d' ' -f1)"
key=$(sha256sum <<<"$key_text" | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnex/windows-deps
prefix="$cache/$key"

# One build per key at a time; a second setup waits and then reuses it.
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
  sed 's/^/windows deps: /' "$prefix/.used" >&2
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

say "building into $prefix (g++ $compiler_version, MinGW-w64 $runtime_version)"
# Installed in place (the libraries' CMake files name their own folder); the
# .complete marker, written last, tells a finished folder from an interrupted one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"

# Source trees, unpacked by dpkg-source with Debian's patches applied: the newest
# revision the archive serves.
: >"$prefix/.used"
for s in "${sources[@]}"; do
  fetched=""
  for v in ${candidates[$s]}; do
    if (cd "$work" && apt-get source -qq "$s=$v" >"$work/$s.log" 2>&1); then
      fetched=$v
      break
    fi
    say "$s $v is listed but not served; trying the next revision"
    find "$work" -maxdepth 1 -mindepth 1 -name "${s}_*" -delete
  done
  [[ -n "$fetched" ]] || { cat "$work/$s.log" >&2; say "no source of $s could be fetched"; exit 1; }
  echo "$s $fetched" | tee -a "$prefix/.used" | sed 's/^/windows deps: /' >&2
done
src_dir() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

zlib=(-DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a)
build() {  # build NAME SOURCE-DIR CMAKE-ARGS...
  # An absolute library folder: libjpeg-turbo reads a relative one against its sources.
  local name=$1 dir=$2
  shift 2
  say "building $name"
  if ! { cmake -S "$dir" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" \
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
           -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" &&
         cmake --build "$work/build-$name" &&
         cmake --install "$work/build-$name"; } >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    say "building $name failed"
    exit 1
  fi
}

build libjpeg-turbo "$(src_dir libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
build libpng "$(src_dir libpng1.6)" "${zlib[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
build libwebp "$(src_dir libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
  -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
  -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
# Only the codecs our TIFF reading and writing meets: none, LZW, PackBits, Deflate, JPEG.
build libtiff "$(src_dir tiff)" "${zlib[@]}" -Dzlib=ON -Djpeg=ON -Dold-jpeg=OFF \
  -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF \
  -Dcxx=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON
build fmt "$(src_dir fmtlib)" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
build googletest "$(src_dir googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# The licence texts of the libraries that go into tarnex.exe, for the Windows package:
# the source trees are gone once this script ends.
licences() {  # licences NAME SOURCE-DIR FILE...
  local name=$1 dir=$2
  shift 2
  mkdir -p "$prefix/share/licenses/$name"
  for f in "$@"; do
    [[ -f "$dir/$f" ]] || { say "$name has no $f"; exit 1; }
    cp "$dir/$f" "$prefix/share/licenses/$name/"
  done
}
licences libjpeg-turbo "$(src_dir libjpeg-turbo)" LICENSE.md README.ijg
licences libpng "$(src_dir libpng1.6)" LICENSE
licences libwebp "$(src_dir libwebp)" COPYING PATENTS
licences libtiff "$(src_dir tiff)" LICENSE.md
licences fmt "$(src_dir fmtlib)" LICENSE.rst

printf '%s\n' "$key_text" >"$prefix/.key"
touch "$prefix/.complete"
say "done: $prefix"
echo "$prefix"
