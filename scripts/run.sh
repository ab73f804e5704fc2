#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quenwick (optionally with a
# picture file to load).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec scripts/withdisplay.sh build/bin/Quenwick "$@"
