#!/usr/bin/env bash
# Sets up what the tests need, builds, and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cd "${TARNEX_BUILD_DIR:-"$root/build"}"
ctest --output-on-failure --timeout 900 -j"$(nproc)"
