#!/bin/sh
# Installs the library into a temporary prefix and builds and runs the C
# client with the flags of the installed pkg-config file.
set -eu
build=$1
compiler=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component vidstream >/dev/null
pcfile=$(find "$work/prefix" -name dvxVidStreamLib2.pc)
export PKG_CONFIG_PATH="$(dirname "$pcfile")"
"$compiler" -std=c99 -Wall -Wextra -Werror "$source" $(pkg-config --cflags --libs dvxVidStreamLib2) \
    -o "$work/client"
LD_LIBRARY_PATH="$(pkg-config --variable=libdir dvxVidStreamLib2)" "$work/client"
