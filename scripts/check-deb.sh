#!/usr/bin/env bash
# Installs the built .deb into a clean Debian 12 root made with debootstrap
# and starts the installed program there (under Xvfb). Slow: it fetches a
# minimal Debian from the package mirrors. Usage: bash scripts/check-deb.sh [ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls build/release/packages/vellora-launcher_*_amd64.deb)
root=${1:-build/deb-check/root}
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
if [ ! -x "$root/bin/bash" ]; then
  mkdir -p "$root"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi
cp "$deb" "$root/tmp/vellora.deb"
mount --bind /proc "$root/proc" 2>/dev/null || true
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
chroot "$root" /bin/bash -euc '
  export DEBIAN_FRONTEND=noninteractive HOME=/root
  apt-get update -qq
  apt-get install -y -qq /tmp/vellora.deb xvfb xauth >/dev/null
  vellora-cli --version
  test -f /usr/share/applications/vellora-launcher.desktop
  set +e
  timeout 20 xvfb-run -a vellora-launcher; code=$?
  set -e
  # Still running after 20 s (killed by timeout) means it started and stayed up.
  [ "$code" = 124 ] || { echo "vellora-launcher exited with $code"; exit 1; }
  grep -q "\[launcher" /root/.vellora_launcher/launcher.log
  echo "check-deb: installed and started"
'
