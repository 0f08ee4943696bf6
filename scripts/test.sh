#!/usr/bin/env bash
# Sets up what the tests need, builds both executables, and runs the whole test suite:
# the Linux build natively, then the Windows build under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --windows
jobs=$(nproc)
echo "== Linux suite"
(cd "${TARNEX_BUILD_DIR:-"$root/build"}" && ctest --output-on-failure --timeout 900 -j"$jobs")
echo "== Windows suite (Wine)"
windows_build=${TARNEX_WINDOWS_BUILD_DIR:-"$root/build-windows"}
# Without a held server the tests still run, each starting one as needed.
"$windows_build/wine-run" --keep-server || echo "test.sh: no Wine server held for the run" >&2
trap '"$windows_build/wine-run" --stop-server 2>/dev/null || true' EXIT
# Wine itself now and then loses a process: its loader stops at exit ("Inconsistency
# detected by ld.so"), or a child's output ends early. A test that fails three
# times in a row fails the suite; every failed try stays in the log.
(cd "$windows_build" && ctest --output-on-failure --timeout 900 -j"$jobs" --repeat until-pass:3)
