# Sourced by the desktop benchmarks: a work folder and a virtual X server of
# the size in $screen (e.g. 1280x800x24) on a free-looking display number,
# both removed on exit. Sets work, display_number and xvfb.
work=$(mktemp -d)
display_number=$((200 + RANDOM % 200))
Xvfb ":$display_number" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.05; done
