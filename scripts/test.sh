#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
../scripts/withdisplay.sh ctest --output-on-failure -j"${JOBS:-$(nproc)}" "$@"
