#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb
# (OpenGL through Mesa's llvmpipe) started for it and stopped afterwards.
# With --private it always starts its own, for a program that needs the
# keyboard focus to itself while other programs share the usual display.
set -euo pipefail
private=false
if [ "${1:-}" = "--private" ]; then
  private=true
  shift
fi
if [ -n "${DISPLAY:-}" ] && [ "$private" = false ]; then
  exec "$@"
fi
# Xvfb picks a free display number itself and writes it to the pipe once it
# takes connections, so several of these started at once never take the same
# one. Without -noreset it starts itself afresh each time its last client
# leaves, and drops the clients that connect meanwhile ("could not connect to
# display"): a suite's tests come and go at any moment. Each test may hold a
# few connections, and many run at once.
# In a session of its own, the Xvfb hears nothing of the terminal: an X
# server resets at SIGHUP, dropping its clients, and closing the terminal
# hangs up the command's session, whose program must still end in order.
fifo=$(mktemp -u)
mkfifo "$fifo"
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp -noreset -maxclients 512 \
  3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
if ! read -r number <"$fifo"; then
  echo "Xvfb did not start" >&2
  exit 1
fi
echo "Started a private Xvfb on :${number}"
export DISPLAY=":${number}"
export LIBGL_ALWAYS_SOFTWARE=1
rm -f "$fifo"
# The command takes this script's place, so that it gets each signal the
# script would (Ctrl+C, SIGTERM, the closed terminal's SIGHUP) once, and
# ends in its own order; the Xvfb stops after it, not before.
setsid sh -c 'tail --pid="$1" -f /dev/null; kill "$2"' sh "$$" "$xvfb" >/dev/null 2>&1 &
trap - EXIT
exec "$@"
