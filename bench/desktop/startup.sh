#!/usr/bin/env bash
# Start-up of the desktop program under a virtual X server: time from process
# start to the first paint of the main window's page, and resident memory a
# few seconds after start (the program itself, and with WebKit's web and
# network processes).
#
#   bench/desktop/startup.sh [path/to/vellora-launcher] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../build/release/src/app/vellora-launcher}
runs=${2:-5}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

screen=1280x800x24
source "$here/xvfb.sh"

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
anon_kb() { awk '/^RssAnon:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
descendants() {
    local pid=$1
    for child in $(pgrep -P "$pid" || true); do echo "$child"; descendants "$child"; done
}

printf "%-5s %14s %14s %20s %18s\n" run "first paint ms" "launcher MiB" "launcher anon MiB" "with WebKit MiB"
for run in $(seq "$runs"); do
    report="$work/report-$run.txt"
    home="$work/home-$run"
    mkdir -p "$home"
    start=$(date +%s%N)
    DISPLAY=":$display_number" GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 \
        HOME="$home" VELLORA_TEST_REPORT="$report" "$program" >/dev/null 2>&1 &
    pid=$!
    painted=""
    for _ in $(seq 6000); do
        if grep -qx "painted main" "$report" 2>/dev/null; then painted=$(date +%s%N); break; fi
        sleep 0.005
    done
    sleep 3
    own=$(rss_kb "$pid")
    anon=$(anon_kb "$pid")
    total=$own
    for child in $(descendants "$pid"); do total=$((total + $(rss_kb "$child"))); done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$painted" ]; then echo "run $run: no paint" >&2; continue; fi
    printf "%-5s %14d %14.1f %20.1f %18.1f\n" "$run" $(((painted - start) / 1000000)) \
        "$(echo "$own / 1024" | bc -l)" "$(echo "$anon / 1024" | bc -l)" "$(echo "$total / 1024" | bc -l)"
done
