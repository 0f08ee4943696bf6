#!/usr/bin/env bash
# relocated_install_test.sh BUILD_DIR PHOTO: installs into a temporary prefix, moves the
# prefix, and runs the moved program.
set -euo pipefail
build=$1 photo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/p" >/dev/null
mv "$work/p" "$work/q"
exe="$work/q/bin/tarnex"

[[ -x "$exe" ]] || fail "no bin/tarnex"
[[ -f "$work/q/lib/tarnex/libonnxruntime.so.1" ]] || fail "no ONNX Runtime under lib/tarnex"
for f in ONNX-Runtime-LICENSE.txt ONNX-Runtime-ThirdPartyNotices.txt IS-Net-weights.txt; do
  [[ -s "$work/q/share/doc/tarnex/$f" ]] || fail "no licence text $f"
done
runpath=$(readelf -d "$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ "$runpath" == '$ORIGIN/../lib/tarnex' ]] || fail "run path is '$runpath'"
! readelf -S "$exe" | grep -q '\.debug_info' || fail "installed program keeps debug information"
readelf -S "$build/tarnex" | grep -q '\.debug_info' || fail "build tree lost its debug information"

export XDG_STATE_HOME="$work/state"
"$exe" --help >"$work/help.txt" || fail "--help exited $?"
grep -q -- '--in-file' "$work/help.txt" || fail "--help printed no options"
"$exe" -i "$photo" -o "$work/out.jpg" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; fail "run exited $?"; }
[[ "$(head -c 3 "$work/out.jpg" | od -An -tx1 | tr -d ' \n')" == "ffd8ff" ]] || fail "no JPEG written"
echo "relocated install runs"
