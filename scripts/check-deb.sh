#!/usr/bin/env bash
# Installs the built .deb into a clean Debian 12 root made with debootstrap
# and starts the installed program there (under Xvfb). Slow: it fetches a
# minimal Debian from the mirror in the machine's own package sources.
# Usage: bash scripts/check-deb.sh [ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls build/release/packages/vellora-launcher_*_amd64.deb)
root=${1:-build/deb-check/root}
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
if [ ! -x "$root/bin/bash" ]; then
  mirror=$(bash scripts/debian-sources.sh bookworm | awk 'NR == 1 { print $1 }')
  mkdir -p "$root"
  log=$(debootstrap --variant=minbase bookworm "$root" "$mirror" 2>&1) || { printf '%s\n' "$log" >&2; exit 1; }
fi
cp "$deb" "$root/tmp/vellora.deb"
mountpoint -q "$root/proc" || mount --bind /proc "$root/proc"
trap 'umount "$root/proc"' EXIT
chroot "$root" /bin/bash -euc '
  export DEBIAN_FRONTEND=noninteractive HOME=/root
  apt-get update -qq
  log=$(apt-get install -y -qq /tmp/vellora.deb xvfb xauth 2>&1) || { printf "%s\n" "$log" >&2; exit 1; }
  vellora-cli --version
  test -f /usr/share/applications/vellora-launcher.desktop
  # vellora: links open the launcher.
  grep -qx "MimeType=x-scheme-handler/vellora;" /usr/share/applications/vellora-launcher.desktop
  grep -qx "Exec=vellora-launcher %u" /usr/share/applications/vellora-launcher.desktop
  set +e
  timeout 20 xvfb-run -a vellora-launcher; code=$?
  set -e
  # Still running after 20 s (killed by timeout) means it started and stayed up.
  [ "$code" = 124 ] || { echo "vellora-launcher exited with $code"; exit 1; }
  grep -q "\[launcher" /root/.vellora_launcher/launcher.log
  echo "check-deb: installed and started"
'
