#!/usr/bin/env bash
# windows_package_licence_test.sh BUILD-DIR: packages small copies of a source tree whose build
# cache names the ONNX Runtime of the tree it was configured in, and checks that ONNX Runtime's
# licence texts come from the runtime whose onnxruntime.dll ships, or that packaging refuses
# when there is none.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
deps=$(sed -n 's/^CMAKE_FIND_ROOT_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")

# One copy of the build's two files, linked into every case.
mkdir "$tmp/files"
cp "$build/tarnex.exe" "$build/onnxruntime.dll" "$tmp/files/"
echo "another onnxruntime.dll" >"$tmp/files/other.dll"

# runtime DIR KIND LABEL: an unpacked ONNX Runtime whose licence texts name LABEL. KIND is
# build (the build's DLL), other (another DLL), bare (the build's DLL, no licence texts) or
# none (nothing there).
runtime() {
  [[ $2 == none ]] && return
  mkdir -p "$1/bin"
  if [[ $2 == other ]]; then ln "$tmp/files/other.dll" "$1/bin/onnxruntime.dll"
  else ln "$tmp/files/onnxruntime.dll" "$1/bin/onnxruntime.dll"; fi
  [[ $2 == bare ]] && return
  echo "licence of $3" >"$1/LICENSE"
  echo "notices of $3" >"$1/ThirdPartyNotices.txt"
}
# entry ZIP NAME: one file of the zip.
entry() {
  python3 -c 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())' "$@"
}

# case | this tree's runtime | the configured tree's runtime | cache made in | licence from
cases="copied tree, both runtimes the build's|build|build|original|copy
copied tree, its own runtime another build|other|build|original|original
copied tree, no runtime anywhere|none|none|original|refused
no runtime with licence texts matches|bare|other|copy|refused"

i=0
while IFS='|' read -r name mine theirs cache_dir from; do
  i=$((i + 1))
  original="$tmp/$i/original"
  copy="$tmp/$i/copy"
  runtime "$copy/.deps/onnxruntime" "$mine" copy
  runtime "$original/.deps/onnxruntime" "$theirs" original
  mkdir -p "$copy/scripts" "$copy/licenses" "$copy/build-windows"
  cp "$root/scripts/package_windows.sh" "$copy/scripts/"
  cp "$root/licenses/IS-Net-weights.txt" "$copy/licenses/"
  ln "$tmp/files/tarnex.exe" "$tmp/files/onnxruntime.dll" "$copy/build-windows/"
  made_in="$tmp/$i/$cache_dir/build-windows"
  printf '%s\n' "CMAKE_CACHEFILE_DIR:INTERNAL=$made_in" "CMAKE_FIND_ROOT_PATH:UNINITIALIZED=$deps" \
    "TARNEX_ORT_DIR:PATH=$original/.deps/onnxruntime" >"$copy/build-windows/CMakeCache.txt"

  zip="$tmp/$i/out/package.zip"
  status=0
  env -u TARNEX_WINDOWS_BUILD_DIR bash "$copy/scripts/package_windows.sh" "$zip" \
    >"$tmp/$i/stdout" 2>"$tmp/$i/stderr" || status=$?
  if [[ $from != refused ]]; then
    [[ $status -eq 0 ]] || fail "$name: packaging exited with $status: $(cat "$tmp/$i/stderr")"
    licence=$(entry "$zip" tarnex-windows-x64/licenses/ONNX-Runtime-LICENSE.txt)
    notices=$(entry "$zip" tarnex-windows-x64/licenses/ONNX-Runtime-ThirdPartyNotices.txt)
    [[ $licence == "licence of $from" && $notices == "notices of $from" ]] ||
      fail "$name: the licence texts should be the $from tree's, are: $licence / $notices"
    continue
  fi
  [[ $status -eq 1 ]] || fail "$name: packaging should refuse with 1, exited with $status"
  [[ ! -e "$zip" ]] || fail "$name: a refused packaging wrote $zip"
  reasons=""
  for side in copy original; do
    kind=$mine
    [[ $side == original ]] && kind=$theirs
    dir="$tmp/$i/$side/.deps/onnxruntime"
    case $kind in
      none) reasons+=$'\n'"  $dir/bin/onnxruntime.dll is missing" ;;
      other) reasons+=$'\n'"  $dir/bin/onnxruntime.dll differs from the build's" ;;
      bare) reasons+=$'\n'"  $dir keeps no LICENSE and ThirdPartyNotices.txt" ;;
    esac
  done
  fix="run scripts/setup.sh --windows to fetch ONNX Runtime into $copy/.deps and rebuild $copy/build-windows"
  # CMake refuses a cache made in another folder: it has to go before the setup.
  [[ $cache_dir == copy ]] || fix="remove $copy/build-windows/CMakeCache.txt (it was made in $made_in), then $fix"
  expected="package_windows: no licence texts of ONNX Runtime for $copy/build-windows/onnxruntime.dll:$reasons
$fix"
  [[ $(cat "$tmp/$i/stderr") == "$expected" ]] ||
    fail "$name: unexpected refusal:"$'\n'"$(diff <(echo "$expected") "$tmp/$i/stderr")"
done <<<"$cases"
echo "licence cases ok: $i"
