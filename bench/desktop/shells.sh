#!/usr/bin/env bash
# The two desktop shells side by side under a virtual X server: for each
# run, the time from process start to the main window's first paint (the
# bridge reports two animation frames after `load`) with the steps on the
# way, and memory $SETTLE s after start, summed over the launcher and every
# process it started (WebKit's web and network processes, or the browser's):
# resident now, the sum of each process's peak (VmHWM), the proportional set
# size (shared pages divided among the processes sharing them: the fairest
# total, though it falls when other programs on the machine map the same
# libraries) and the private pages alone (USS: what the tree alone holds,
# whatever else runs).
#
#   bench/desktop/shells.sh [path/to/vellora-launcher] [runs]
#   bench/desktop/shells.sh --soak MINUTES [path/to/vellora-launcher]
#
# Environment: SHELLS (default "gtk browser"), SETTLE (seconds from start to
# the memory sample, default 25), DETAIL=1 (each process's share on a line
# of its own), SOAK_EVERY (seconds between soak samples, default 300),
# HOME_TEMPLATE (a folder copied into each run's fresh home).
#
# The soak mode starts each shell once and samples the tree's memory every
# SOAK_EVERY seconds for MINUTES; the page refreshes what it refreshes on its
# own (start it where a .env points the program at a network, e.g.
# build/demo/run, for the catalogue to refresh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
soak_minutes=""
if [ "${1:-}" = "--soak" ]; then
    soak_minutes=${2:?minutes}
    shift 2
fi
program=${1:-$here/../../build/release/src/app/vellora-launcher}
runs=${2:-5}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
shells=${SHELLS:-gtk browser}
settle=${SETTLE:-25}
soak_every=${SOAK_EVERY:-300}

screen=1600x1000x24
source "$here/xvfb.sh"

field_kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
descendants() {
    local pid=$1
    for child in $(pgrep -P "$pid" || true); do echo "$child"; descendants "$child"; done
}
mib() { echo "$1 / 1024" | bc -l; }
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
uss_kb() { awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
anon_kb() { awk '/^Anonymous:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
ms_since() { echo $((($1 - start) / 1000000)); }

# A process's name for the detail line: chromium's role (--type=...), else its command.
role() {
    # chromium rewrites its command line into one string: split on spaces too.
    local args type sub
    args=$(tr '\0 ' '\n\n' < "/proc/$1/cmdline" 2>/dev/null || true)
    type=$(sed -n 's/^--type=//p' <<< "$args" | head -n 1)
    if [ -n "$type" ]; then
        sub=$(sed -n 's/^--utility-sub-type=[a-z_]*\.mojom\.//p' <<< "$args" | head -n 1)
        echo "$type${sub:+-$sub}"
    else
        cat "/proc/$1/comm" 2>/dev/null || echo gone
    fi
}

# Sums the tree under $pid into rss, peak, pss, uss (kB) and count; with DETAIL
# set, prints each process's share.
measure_tree() {
    rss=0 peak=0 pss=0 uss=0 anon=0 count=0
    local detail=""
    for p in "$pid" $(descendants "$pid"); do
        local own
        own=$(pss_kb "$p")
        rss=$((rss + $(field_kb "$p" VmRSS))); peak=$((peak + $(field_kb "$p" VmHWM)))
        pss=$((pss + own)); uss=$((uss + $(uss_kb "$p"))); count=$((count + 1))
        anon=$((anon + $(anon_kb "$p")))
        detail+=$(printf " %s=%.0f" "$(role "$p")" "$(mib "$own")")
    done
    if [ -n "${DETAIL:-}" ]; then echo "   ${detail# }"; fi
}

# Starts the program under $shell; sets start and pid.
launch() {
    report="$work/report-$shell-$run.txt"
    home="$work/home-$shell-$run"
    mkdir -p "$home"
    # A signed-in home (main-screen.sh makes one) opens on the main screen.
    if [ -n "${HOME_TEMPLATE:-}" ]; then cp -a "$HOME_TEMPLATE/." "$home/"; fi
    start=$(date +%s%N)
    DISPLAY=":$display_number" GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 \
        HOME="$home" VELLORA_TEST_REPORT="$report" VELLORA_APP_ID="example.vellora.bench$run$shell" \
        "$program" --shell="$shell" >/dev/null 2>&1 &
    pid=$!
}

# Waits for the first paint, noting when each step's report line first shows:
# the shell up (windows asked for, core started), the page committed or
# loaded, the page's `load` (bundle parsed and run), and painted.
wait_for_paint() {
    started="" loaded="" ready="" painted=""
    for _ in $(seq 6000); do
        local now
        now=$(date +%s%N)
        if [ -f "$report" ]; then
            [ -z "$started" ] && grep -qx "started" "$report" && started=$now
            [ -z "$loaded" ] && grep -q "^loaded main " "$report" && loaded=$now
            [ -z "$ready" ] && grep -qx "ready main" "$report" && ready=$now
            if grep -qx "painted main" "$report"; then painted=$now; break; fi
        fi
        sleep 0.005
    done
}

stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sleep 1
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$soak_minutes" ]; then
    run=soak
    printf "%-8s %8s %10s %10s %10s %10s\n" shell minute "PSS MiB" "USS MiB" "anon MiB" processes
    for shell in $shells; do
        launch
        wait_for_paint
        for minute in $(seq 0 $((soak_every / 60)) "$soak_minutes"); do
            [ "$minute" -gt 0 ] && sleep "$soak_every"
            [ "$minute" -eq 0 ] && sleep "$settle"
            measure_tree
            printf "%-8s %8d %10.1f %10.1f %10.1f %10d\n" "$shell" "$minute" "$(mib $pss)" "$(mib $uss)" "$(mib $anon)" "$count"
        done
        stop
    done
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

printf "%-8s %-4s %8s %8s %8s %8s %10s %10s %10s %10s %5s\n" shell run started loaded ready painted \
    "RSS MiB" "peak MiB" "PSS MiB" "USS MiB" procs
for shell in $shells; do
    for run in $(seq "$runs"); do
        launch
        wait_for_paint
        sleep "$settle"
        if [ -z "$painted" ]; then echo "$shell run $run: no paint" >&2; stop; continue; fi
        printf "%-8s %-4s %8s %8s %8s %8d " "$shell" "$run" "${started:+$(ms_since "$started")}" \
            "${loaded:+$(ms_since "$loaded")}" "${ready:+$(ms_since "$ready")}" "$(ms_since "$painted")"
        measure_tree > "$work/detail"
        printf "%10.1f %10.1f %10.1f %10.1f %5d\n" "$(mib $rss)" "$(mib $peak)" "$(mib $pss)" "$(mib $uss)" "$count"
        cat "$work/detail"
        stop
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
