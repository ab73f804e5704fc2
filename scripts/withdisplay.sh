#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb
# (OpenGL through Mesa's llvmpipe) started for it and stopped afterwards.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X${number}-lock" ]; do number=$(( number + 1 )); done
echo "No display: starting a private Xvfb on :${number}"
Xvfb ":${number}" -screen 0 1920x1080x24 +extension GLX -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${number}" ] && break
  sleep 0.1
done
export DISPLAY=":${number}"
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
