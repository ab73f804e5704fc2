#!/usr/bin/env bash
# Runs a test of the sanitizer build where leak reports must not fail it
# (LeakSanitizer's exit code is 0 there) and fails it on any other
# AddressSanitizer stop, which that exit code would let pass. The reports of
# the test and of the programs it starts go to files, shown afterwards; a
# leak report, or LeakSanitizer's own failure to look, fails nothing.
set -uo pipefail
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$reports/process" "$@"
status=$?
for report in "$reports"/process.*; do
  [ -e "$report" ] || continue
  echo "Sanitizer report of process ${report##*.}:" >&2
  cat "$report" >&2
  if grep -q 'ERROR: AddressSanitizer' "$report"; then
    echo "The test fails: process ${report##*.} stopped on a sanitizer error." >&2
    [ "$status" -ne 0 ] || status=1
  fi
done
exit "$status"
