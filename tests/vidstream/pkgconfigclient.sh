#!/bin/sh
# Installs the library into a temporary prefix and builds and runs the C
# client with the flags of the installed pkg-config file; then does exactly
# what the README's streaming section shows: its example program, built and
# installed by its commands, must run without LD_LIBRARY_PATH.
set -eu
build=$1
compiler=$2
source=$3
readme=$4
# Compiler flags of a sanitized build: a client without them cannot load the
# library, whose sanitizer runtime must come first.
sanitize=${5:-}
# The library file the install takes from the build folder.
library=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component vidstream >/dev/null
pcfile=$(find "$work/prefix" -name dvxVidStreamLib2.pc)
export PKG_CONFIG_PATH="$(dirname "$pcfile")"
"$compiler" -std=c99 -Wall -Wextra -Werror "$source" $(pkg-config --cflags --libs dvxVidStreamLib2) \
    $sanitize -o "$work/client"
LD_LIBRARY_PATH="$(pkg-config --variable=libdir dvxVidStreamLib2)" "$work/client"
if [ -n "$sanitize" ]; then
    echo "Skipped: the README's example builds without the sanitizers, so it cannot load this build's library"
    exit 77
fi

# The README's indented code blocks of the streaming section: the first is
# example.c, the second the commands that install, build and run it.
block() {
    awk -v want="$1" '
        /^## The streaming library/ { inside = 1; next }
        /^## / { inside = 0 }
        !inside { next }
        /^    / { if (!code) { ++count; code = 1 } if (count == want) print substr($0, 5); next }
        /^$/ { if (code && count == want) print ""; next }
        { code = 0 }' "$readme"
}
# The README's commands come after scripts/run.sh, which builds the target
# "runnable" alone: the library they install must be among what it builds.
if [ -f "$build/build.ninja" ]; then
    if ! ninja -C "$build" -t inputs runnable | sed "s|^\([^/]\)|$build/\1|" | grep -qxF "$library"; then
        echo "scripts/run.sh (the target runnable) does not build $library, which the README installs" >&2
        exit 1
    fi
else
    echo "Not a Ninja build: what scripts/run.sh builds is not checked"
fi
mkdir "$work/home"
ln -s "$(cd "$build" && pwd)" "$work/home/build"
block 1 >"$work/home/example.c"
block 2 >"$work/home/commands.sh"
grep -q '^#include <dvxvidstreamlib2.h>' "$work/home/example.c"
grep -q 'cmake --install build' "$work/home/commands.sh"
"$compiler" -std=c99 -Wall -Wextra -Werror -fsyntax-only $(pkg-config --cflags dvxVidStreamLib2) "$work/home/example.c"
# Run with a port of this test's own, so runs side by side do not meet.
port=$((40000 + $$ % 20000))
sed -i "s|^\./example\$|./example $port|" "$work/home/commands.sh"
unset PKG_CONFIG_PATH LD_LIBRARY_PATH
(cd "$work/home" && HOME="$work/home" CFLAGS= sh -eu commands.sh)
