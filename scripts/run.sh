#!/usr/bin/env bash
# Installs what is missing, builds what running needs (the program and its
# plug-ins, and the streaming library the README installs; no tests or
# benchmarks), and starts Quenwick with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh runnable
exec scripts/withdisplay.sh build/bin/Quenwick "$@"
