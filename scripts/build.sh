#!/usr/bin/env bash
# Configures and builds Quenwick, its plug-ins, tests and benchmarks in build/
# (or the folder QUENWICK_BUILD_DIR names); with target names as arguments,
# only those (scripts/run.sh: "runnable").
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUENWICK_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
# Optimised without debug information: about half the build time of RelWithDebInfo.
# Warnings are errors here and in CI, which builds through this script.
settings=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENWICK_WARNINGS_AS_ERRORS=ON
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
# Configured once per build folder and these settings: later, Ninja runs
# CMake again itself when a CMakeLists.txt changed, so a build with nothing
# to do stays quick.
stamp="$build/.quenwick-configured"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${settings[*]}" ]; then
  cmake -S . -B "$build" "${settings[@]}" >/dev/null
  printf '%s' "${settings[*]}" >"$stamp"
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" ${1:+--target "$@"}
