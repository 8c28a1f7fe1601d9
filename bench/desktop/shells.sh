#!/usr/bin/env bash
# The two desktop shells side by side under a virtual X server: for each
# run, the time from process start to the main window's first paint (the
# bridge reports two animation frames after `load`), and memory 4 s after
# start, summed over the launcher and every process it started (WebKit's
# web and network processes, or the browser's): resident now, the sum of
# each process's peak (VmHWM), and the proportional set size (shared pages
# divided among the processes sharing them: the fairest total).
#
#   bench/desktop/shells.sh [path/to/vellora-launcher] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../build/release/src/app/vellora-launcher}
runs=${2:-5}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

screen=1600x1000x24
source "$here/xvfb.sh"

field_kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
descendants() {
    local pid=$1
    for child in $(pgrep -P "$pid" || true); do echo "$child"; descendants "$child"; done
}
mib() { echo "$1 / 1024" | bc -l; }

pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

printf "%-8s %-4s %14s %12s %14s %10s %10s\n" shell run "first paint ms" "RSS MiB" "peak sum MiB" "PSS MiB" processes
for shell in gtk browser; do
    for run in $(seq "$runs"); do
        report="$work/report-$shell-$run.txt"
        home="$work/home-$shell-$run"
        mkdir -p "$home"
        start=$(date +%s%N)
        DISPLAY=":$display_number" GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 \
            HOME="$home" VELLORA_TEST_REPORT="$report" VELLORA_APP_ID="example.vellora.bench$run$shell" \
            "$program" --shell="$shell" >/dev/null 2>&1 &
        pid=$!
        painted=""
        for _ in $(seq 6000); do
            if grep -qx "painted main" "$report" 2>/dev/null; then painted=$(date +%s%N); break; fi
            sleep 0.005
        done
        sleep 4
        rss=0 peak=0 pss=0 count=0
        for p in "$pid" $(descendants "$pid"); do
            rss=$((rss + $(field_kb "$p" VmRSS))); peak=$((peak + $(field_kb "$p" VmHWM)))
            pss=$((pss + $(pss_kb "$p"))); count=$((count + 1))
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        sleep 1
        if [ -z "$painted" ]; then echo "$shell run $run: no paint" >&2; continue; fi
        printf "%-8s %-4s %14d %12.1f %14.1f %10.1f %10d\n" "$shell" "$run" $(((painted - start) / 1000000)) \
            "$(mib $rss)" "$(mib $peak)" "$(mib $pss)" "$count"
    done
done
