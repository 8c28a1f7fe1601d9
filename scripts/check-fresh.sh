#!/usr/bin/env bash
# Proves the README's two commands on a fresh Debian 12 machine: makes a
# minimal bookworm root with debootstrap, clones the current commit of this
# checkout into it and runs the test command there as root. Slow (it builds
# everything from nothing) and so not part of .ci/run. Run as root.
#
#   bash scripts/check-fresh.sh                 a new root from debootstrap, then bash scripts/test.sh
#   bash scripts/check-fresh.sh --cached-base   the same, from the base an earlier run cached
#   bash scripts/check-fresh.sh --same-root     the test command again in the root the last check
#                                               left (after an interrupted run, say)
#   bash scripts/check-fresh.sh --run           bash scripts/run.sh under Xvfb in the root the last
#                                               check left (a new one if there is none), and a
#                                               screenshot of the launcher's first screen
#
# Only committed work is checked. The root stays in $VELLORA_FRESH_ROOT
# (default /var/tmp/vellora-fresh/root) for a look or a --run; the
# debootstrap'd base is cached in $VELLORA_FRESH_CACHE (default
# /var/cache/vellora-fresh). Logs and the screenshot land in
# build/fresh-check/ of this checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)

mode=test cached_base=0 same_root=0
for arg in "$@"; do
  case $arg in
    --run) mode=run ;;
    --cached-base) cached_base=1 ;;
    --same-root) same_root=1 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-fresh: unknown argument $arg (see --help)" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" = 0 ] || { echo "check-fresh: run as root (debootstrap, chroot and mounts)" >&2; exit 2; }

root=${VELLORA_FRESH_ROOT:-/var/tmp/vellora-fresh/root}
cache=${VELLORA_FRESH_CACHE:-/var/cache/vellora-fresh}
out=$checkout/build/fresh-check
repo_in_root=/root/vellora-launcher
release=bookworm
mkdir -p "$(dirname "$root")" "$cache" "$out"
root=$(realpath -m "$root")

# One check at a time per root: two would share its mounts.
exec 9>"$root.lock"
flock -n 9 || { echo "check-fresh: another check is using $root" >&2; exit 1; }

# --- stages and their times -------------------------------------------------

stage_names=() stage_times=()
stage_begin() { stage=$1; stage_start=$SECONDS; echo "check-fresh: -- $stage"; }
stage_end() {
  local took=$((SECONDS - stage_start))
  stage_names+=("$stage") stage_times+=("$(printf '%d:%02d' $((took / 60)) $((took % 60)))")
  echo "check-fresh: -- $stage took ${stage_times[-1]}"
}
print_times() {
  local i
  echo "check-fresh: stage times (m:ss)"
  for i in "${!stage_names[@]}"; do printf '  %-34s %8s\n' "${stage_names[$i]}" "${stage_times[$i]}"; done
}

# Shows a command's output only when it fails.
quiet() {
  local log
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then rm -f "$log"; return 0; fi
  local code=$?
  cat "$log" >&2
  rm -f "$log"
  return $code
}

# A clean environment, as a root login on a new machine has: nothing of this
# machine's settings (certificate paths, proxies, npm and compiler settings).
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# --- mounts and the processes inside the root --------------------------------

mounts=(proc sys dev dev/pts dev/shm)
mounted_under_root() { awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts; }

mount_root() {
  local m
  for m in "${mounts[@]}"; do
    mkdir -p "$root/$m"
    mountpoint -q "$root/$m" || mount --bind "/$m" "$root/$m"
  done
}

# Processes whose root is the check's root were all started by this script.
stop_root_processes() {
  local signal pid pids
  for signal in TERM KILL; do
    pids=()
    for pid in /proc/[0-9]*; do
      [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && pids+=("${pid#/proc/}")
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    kill "-$signal" "${pids[@]}" 2>/dev/null || true
    sleep 2
  done
}

unmount_root() {
  local m
  stop_root_processes
  for m in $(mounted_under_root | sort -r); do umount "$m" || umount -l "$m"; done
}

cleanup() {
  local code=$?
  unmount_root
  exit $code
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the root ----------------------------------------------------------------

new_root() {
  unmount_root
  [ -z "$(mounted_under_root)" ] || { echo "check-fresh: cannot unmount everything under $root" >&2; exit 1; }
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
}

make_base() {
  if [ "$cached_base" = 1 ] && [ -f "$cache/base.tar" ]; then
    stage_begin "base (cached $(date -r "$cache/base.tar" +%F))"
    new_root
    tar -C "$root" -xf "$cache/base.tar"
  else
    stage_begin "base (debootstrap $release)"
    command -v debootstrap >/dev/null || quiet apt-get install -y -qq --no-install-recommends debootstrap
    local mirror
    mirror=$(bash scripts/debian-sources.sh "$release" | awk 'NR == 1 { print $1 }')
    echo "check-fresh: debootstrap --variant=minbase $release from the machine's mirror $mirror"
    new_root
    quiet debootstrap --variant=minbase "$release" "$root" "$mirror"
    tar -C "$root" -cf "$cache/base.tar.new" .
    mv "$cache/base.tar.new" "$cache/base.tar"
  fi
  stage_end
}

# What a new machine has that a bare root lacks, and what the user does first:
# the same package sources as this machine, its certificate authorities (a
# network that inspects TLS needs its own), names for the loopback address,
# and git to clone with.
prepare_root() {
  stage_begin "prepare (sources, certificates, git)"
  bash scripts/debian-sources.sh "$release" | sed 's/^/deb /' > "$root/etc/apt/sources.list"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  grep -qw localhost "$root/etc/hosts" 2>/dev/null || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n' >> "$root/etc/hosts"
  mkdir -p "$root/usr/local/share/ca-certificates" "$root/etc/ssl/certs"
  if [ -d /usr/local/share/ca-certificates ]; then
    cp -rL /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
  fi
  # Until the root's own ca-certificates package builds its bundle.
  cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
  # Package scripts start no services in a chroot: they would run beside this
  # machine's own, on its ports.
  printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  mount_root
  quiet in_root apt-get update
  quiet in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ca-certificates git
  stage_end
}

# A bundle of HEAD carries the commit into the root without a path or
# network address of this machine.
clone_into_root() {
  stage_begin "clone"
  local commit
  commit=$(git rev-parse HEAD)
  quiet git bundle create "$root/tmp/vellora.bundle" HEAD
  if [ -d "$root$repo_in_root/.git" ]; then
    in_root git -C "$repo_in_root" fetch -q /tmp/vellora.bundle HEAD
    in_root git -C "$repo_in_root" checkout -q --detach "$commit"
  else
    in_root git -c advice.detachedHead=false clone -q /tmp/vellora.bundle "$repo_in_root"
  fi
  rm -f "$root/tmp/vellora.bundle"
  echo "check-fresh: $repo_in_root at $(in_root git -C "$repo_in_root" log -1 --format='%h %s')"
  stage_end
}

# --- the test command ---------------------------------------------------------

# Prefixes each line with the minutes and seconds since the command started.
timestamps() {
  local start=$SECONDS line t
  while IFS= read -r line; do
    t=$((SECONDS - start))
    printf '%3d:%02d %s\n' $((t / 60)) $((t % 60)) "$line"
  done
}

# When the test command's own steps ended, from the lines they print.
mark() { awk -v p="$1" 'index($0, p) { print $1; exit }' "$out/test.log"; }
to_seconds() { local m=${1%%:*} s=${1##*:}; echo $((10#$m * 60 + 10#$s)); }
split_test_times() {
  local setup built end
  setup=$(mark "setup: done") built=$(mark "demo-setup: files in") end=$(tail -n 1 "$out/test.log" | awk '{ print $1 }')
  [ -n "$setup" ] && [ -n "$built" ] && [ -n "$end" ] || return 0
  printf '    %-32s %8s\n' "setup.sh (packages, Node.js, npm)" "$setup"
  local b=$(($(to_seconds "$built") - $(to_seconds "$setup"))) t=$(($(to_seconds "$end") - $(to_seconds "$built")))
  printf '    %-32s %5d:%02d\n' "build.sh + demo-setup.sh" $((b / 60)) $((b % 60))
  printf '    %-32s %5d:%02d\n' "tests" $((t / 60)) $((t % 60))
}

run_test_command() {
  stage_begin "bash scripts/test.sh"
  local code=0
  set +e
  in_root bash -c "cd $repo_in_root && bash scripts/test.sh" 2>&1 | timestamps | tee "$out/test.log"
  code=${PIPESTATUS[0]}
  set -e
  stage_end
  print_times
  split_test_times
  echo "check-fresh: full output in $out/test.log"
  if [ "$code" = 0 ]; then
    echo "check-fresh: PASSED: bash scripts/test.sh exited 0 in a fresh Debian 12 root ($(date +%F))"
  else
    echo "check-fresh: FAILED: bash scripts/test.sh exited $code in a fresh Debian 12 root ($(date +%F))"
  fi
  return "$code"
}

# --- the run command ----------------------------------------------------------

display=:77
report=/tmp/vellora-report.txt

screen_digest() { in_root env DISPLAY=$display import -window root rgb:- | md5sum; }

run_run_command() {
  stage_begin "screen tools (Xvfb, ImageMagick)"
  quiet in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    xvfb xauth x11-utils imagemagick
  stage_end

  stage_begin "bash scripts/run.sh until the first screen"
  rm -f "$root$report" "$root/tmp/.X${display#:}-lock"
  setsid chroot "$root" /usr/bin/Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  # The launcher's own report (windows mapped, first frame painted) says when
  # its page is up; nothing else about the program changes.
  setsid chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DISPLAY=$display VELLORA_TEST_REPORT=$report \
    bash -c "cd $repo_in_root && exec bash scripts/run.sh" > >(timestamps > "$out/run.log") 2>&1 &
  local run_pid=$! waited=0
  echo "check-fresh: output of the run command in $out/run.log"
  until grep -q '^painted main' "$root$report" 2>/dev/null; do
    if ! kill -0 "$run_pid" 2>/dev/null; then
      tail -n 30 "$out/run.log" >&2
      echo "check-fresh: FAILED: bash scripts/run.sh ended before the launcher showed its page" >&2
      return 1
    fi
    # Set-up and build come first: in a new root that takes most of an hour.
    [ $waited -ge 5400 ] && { echo "check-fresh: FAILED: no launcher page after $waited s" >&2; return 1; }
    sleep 5; waited=$((waited + 5))
  done
  # The page settles (fonts, pictures, the demo network's answers): wait until
  # two screens two seconds apart are the same.
  local previous="" current tries=0
  while [ $tries -lt 30 ]; do
    current=$(screen_digest)
    [ "$current" = "$previous" ] && break
    previous=$current; tries=$((tries + 1)); sleep 2
  done
  stage_end

  stage_begin "screenshot"
  # GTK also names a small unmapped leader window after the program: take the
  # largest window of that title and cut it out of the whole screen.
  local geometry
  geometry=$(in_root env DISPLAY=$display xwininfo -root -tree | awk '/"Vellora Launcher":/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) {
        split($i, a, /[x+-]/); if (a[1] * a[2] > best) { best = a[1] * a[2]; g = $i } } }
    END { print g }')
  [ -n "$geometry" ] || { echo "check-fresh: FAILED: no window titled Vellora Launcher" >&2; return 1; }
  in_root env DISPLAY=$display import -window root -crop "$geometry" +repage /tmp/sign-in.png
  cp "$root/tmp/sign-in.png" "$out/sign-in.png"
  local colors
  colors=$(in_root identify -format '%k' /tmp/sign-in.png)
  stage_end
  print_times
  kill -TERM -- "-$run_pid" 2>/dev/null || true
  if [ "$colors" -lt 16 ]; then
    echo "check-fresh: FAILED: the launcher window is blank ($colors colours): $out/sign-in.png" >&2
    return 1
  fi
  echo "check-fresh: PASSED: bash scripts/run.sh showed the launcher against the demo network ($(date +%F));"
  echo "check-fresh: screenshot of its first screen: $out/sign-in.png ($colors colours); look at it to see the sign-in form"
}

# --- main ---------------------------------------------------------------------

SECONDS=0
if { [ "$mode" = test ] && [ "$same_root" = 0 ]; } || [ ! -d "$root$repo_in_root/.git" ]; then
  make_base
  prepare_root
else
  mount_root
fi
clone_into_root
if [ "$mode" = test ]; then
  run_test_command
else
  run_run_command
fi
