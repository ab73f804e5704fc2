#!/bin/sh
# The namespace wrapper on a machine that refuses user namespaces: an unshare
# that fails as it does there must make the test skip with its reason.
set -u
wrapper=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' >"$fake/unshare"
chmod +x "$fake/unshare"
output=$(PATH="$fake:$PATH" sh "$wrapper" true)
status=$?
echo "$output"
[ "$status" -eq 77 ] || { echo "FAIL: exit code $status, not 77"; exit 1; }
case "$output" in
*"Operation not permitted"*) echo "PASS" ;;
*) echo "FAIL: the reason is not given"; exit 1 ;;
esac
