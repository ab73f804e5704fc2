#!/bin/sh
# Runs a test program in a network namespace of its own whose loopback carries
# multicast, so nothing it sends leaves this machine. Where the machine
# refuses such namespaces (a container, a chroot), the test is skipped with
# the reason, exit code 77.
set -u
skip() {
    echo "SKIP: cannot make a network namespace of its own: $1"
    exit 77
}
command -v unshare >/dev/null 2>&1 || skip "unshare is not installed"
command -v ip >/dev/null 2>&1 || skip "ip (iproute2) is not installed"
setup='ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo'
if ! refusal=$(unshare -rn sh -c "$setup" 2>&1); then
    skip "$refusal"
fi
exec unshare -rn sh -c "$setup"' && exec "$0" "$@"' "$@"
