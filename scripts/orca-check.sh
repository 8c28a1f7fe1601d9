#!/usr/bin/env bash
# Listens to the desktop program with the Orca screen reader: a virtual X
# display, a D-Bus session with the accessibility bus, Orca writing what it
# says to its debug log, the demo network, and key presses sent through
# AT-SPI as a player at the keyboard would send them. What Orca said ends up
# in <out>/heard.txt, one line per utterance.
#
#   bash scripts/orca-check.sh [out-dir] [key ...]
#
# Keys: Tab, shift+Tab, Return, Escape, Down, Up, space, type:<text>,
# sleep:<seconds>. Without keys it signs in as demo / demo12345, walks the
# title bar and the server list, picks the second server and presses Play.
# Needs orca, Xvfb, dbus-run-session, at-spi2-core and python3-gi (Debian's
# orca package brings the last two); the program and the demo network come
# from build/release (scripts/build.sh) and the demo files from
# scripts/demo-setup.sh (VELLORA_LAUNCHER, VELLORA_DEMO_NETWORK and
# VELLORA_DEMO_DATA name others). The demo data is copied, the player's home is a
# temporary one: nothing outside <out> changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:-build/orca}")
[ $# -gt 0 ] && shift
launcher=${VELLORA_LAUNCHER:-$root/build/release/src/app/vellora-launcher}
network=${VELLORA_DEMO_NETWORK:-$root/build/release/tools/demo_network/vellora-demo-network}
data=${VELLORA_DEMO_DATA:-$root/build/demo/data}
for program in orca Xvfb dbus-run-session; do
  command -v "$program" >/dev/null || { echo "orca-check: $program is not installed" >&2; exit 1; }
done
for file in "$launcher" "$network"; do
  [ -x "$file" ] || { echo "orca-check: $file is missing: build it first" >&2; exit 1; }
done
[ -d "$data" ] || { echo "orca-check: $data is missing: run scripts/demo-setup.sh" >&2; exit 1; }

if [ $# -eq 0 ]; then
  # From the sign-in page: title bar, the language and mode buttons, the
  # form; then on the main page past the title bar into the server list,
  # pick the second server and go on to Play.
  set -- Tab Tab Tab Tab Tab Tab Tab Tab type:demo Tab type:demo12345 Return sleep:8 \
    Tab Tab Tab Tab Tab Tab Tab Return Tab Tab Tab Tab Tab Return sleep:25
fi

rm -rf "$out"
mkdir -p "$out/home" "$out/run"
cp -r "$data" "$out/data"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

# Presses keys through AT-SPI (XTest underneath).
cat >"$out/keys.py" <<'PY'
import sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi

KEYS = {'Tab': 0xff09, 'Return': 0xff0d, 'Down': 0xff54, 'Up': 0xff52, 'Escape': 0xff1b, 'space': 0x20}
SYM, SHIFT = Atspi.KeySynthType.SYM, 0xffe1
for step in sys.argv[1:]:
    if step.startswith('sleep:'):
        time.sleep(float(step[6:]))
        continue
    if step.startswith('type:'):
        Atspi.generate_keyboard_event(0, step[5:], Atspi.KeySynthType.STRING)
    elif step.startswith('shift+'):
        Atspi.generate_keyboard_event(SHIFT, None, Atspi.KeySynthType.PRESS | SYM)
        Atspi.generate_keyboard_event(KEYS[step[6:]], None, SYM)
        Atspi.generate_keyboard_event(SHIFT, None, Atspi.KeySynthType.RELEASE | SYM)
    else:
        Atspi.generate_keyboard_event(KEYS[step], None, SYM)
    time.sleep(1.2)
PY

# Everything below runs inside the D-Bus session.
cat >"$out/session.sh" <<'SH'
set -u
out=$1; launcher=$2; network=$3; shift 3
/usr/libexec/at-spi-bus-launcher --launch-immediately & bus=$!
sleep 1
gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true 2>/dev/null || true
gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>/dev/null || true
"$network" --data "$out/data" --env-file "$out/run/.env" >"$out/demo-network.log" 2>&1 & net=$!
for _ in $(seq 1 50); do [ -s "$out/run/.env" ] && break; sleep 0.1; done
orca --replace --debug-file "$out/orca-debug.out" >"$out/orca.log" 2>&1 & orca=$!
sleep 4
(cd "$out/run" && exec "$launcher") >"$out/launcher.log" 2>&1 & app=$!
sleep 15
/usr/bin/python3 "$out/keys.py" "$@"
sleep 3
kill $app $orca $net 2>/dev/null
sleep 1
kill $bus 2>/dev/null || true
SH

HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" DISPLAY="$display" \
  timeout 300 dbus-run-session -- bash "$out/session.sh" "$out" "$launcher" "$network" "$@" >"$out/session.log" 2>&1 || true

sed -n "s/^[0-9:.]* - SPEECH OUTPUT: '\(.*\)' *{'established.*$/\1/p" "$out/orca-debug.out" >"$out/heard.txt" || true
echo "orca-check: $(wc -l <"$out/heard.txt") utterances in $out/heard.txt"
