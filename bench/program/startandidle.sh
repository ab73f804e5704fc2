#!/usr/bin/env bash
# The program's start-up and idle cost against a bare Qt program that shows one
# 640x480 OpenGL window redrawn at the same 50 ticks/s (bench_program_bareoutput):
# for each, the time from launch to the first frame on its window, the shared
# libraries mapped then, and the CPU time used over 10 s with an empty picture.
# Prints the medians of the runs side by side with the ratios.
# Needs a display: scripts/withdisplay.sh bench/program/startandidle.sh [build folder] [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
seconds=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program runs with settings and data of its own, past its start-up dialog,
# its news fetched from a loopback port where nothing answers.
mkdir -p "$work/config/Vaskmere" "$work/data"
cat >"$work/config/Vaskmere/Quenwick.conf" <<'CONF'
[General]
FirstRun=false

[StartupDialog]
AlwaysShow=false
LastVersion=1.5.1

[Web]
NewsSite=http://127.0.0.1:9
WebSite=http://127.0.0.1:9
CONF

# One run: launch, wait for the first-frame line of the log, count the mapped
# shared libraries, let it settle a second, then take its CPU time (user and
# system, all threads) over $seconds. Prints "launch-ms libraries cpu-percent".
run() {
    local log="$work/run.log"
    local start pid launch libraries before after
    : >"$log"
    start=$(date +%s%N)
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$@" >"$log" 2>&1 &
    pid=$!
    until grep -q "First frame shown" "$log"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "$1 ended before its first frame:" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.002
    done
    launch=$((($(date +%s%N) - start) / 1000000))
    libraries=$(grep -oE '/[^ ]+\.so[.0-9]*$' "/proc/$pid/maps" | sort -u | wc -l)
    sleep 1
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$seconds"
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$launch $libraries $(awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
        'BEGIN { printf "%.1f", 100 * t / hz / s }')"
}

# The median of each column of the lines on standard input.
medians() {
    local lines
    lines=$(cat)
    for column in 1 2 3; do
        awk -v c="$column" '{print $c}' <<<"$lines" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
    done | paste -sd' '
}

# The program and the bare window take turns, so that both meet the same
# load; each pair's launch ratio is shown, then the medians.
programs=()
bares=()
printf '%-34s %10s %10s %8s\n' "launch to first frame (ms)" "program" "bare" "ratio"
for i in $(seq "$runs"); do
    programs+=("$(run "$build/bin/Quenwick")")
    bares+=("$(run "$build/bin/bench_program_bareoutput")")
    awk -v i="$i" -v p="${programs[-1]%% *}" -v b="${bares[-1]%% *}" \
        'BEGIN { printf "%-34s %10d %10d %7.2fx\n", "run " i, p, b, p / b }'
done
program=$(printf '%s\n' "${programs[@]}" | medians)
bare=$(printf '%s\n' "${bares[@]}" | medians)
echo "$program" "$bare" | awk -v runs="$runs" -v s="$seconds" '{
    printf "%-34s %10s %10s %8s\n", "median of " runs " runs", "program", "bare", "ratio"
    printf "%-34s %10d %10d %7.2fx\n", "launch to first frame (ms)", $1, $4, $1 / $4
    printf "%-34s %10d %10d %7.2fx\n", "shared libraries at first frame", $2, $5, $2 / $5
    printf "%-34s %10.1f %10.1f %7.2fx\n", "idle CPU over " s " s (% of a core)", $3, $6, ($6 > 0 ? $3 / $6 : 0)
}'
