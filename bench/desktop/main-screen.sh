#!/usr/bin/env bash
# shells.sh on the main screen: starts the local demo network in a work
# folder, signs a player in there with vellora-cli (the session is kept as
# the desktop program keeps it), and runs shells.sh from that folder with
# the signed-in home as every run's home, so each run restores the session
# and opens on the server list, refreshing the catalogue, online counts and
# news from the demo network meanwhile.
#
#   bench/desktop/main-screen.sh [shells.sh arguments]   e.g. build/release/src/app/vellora-launcher 3, or --soak 60
#
# Needs the release build (vellora-cli, the desktop program, the demo
# network) and the demo data (scripts/demo-setup.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cli=$root/build/release/vellora-cli
network=$root/build/release/tools/demo_network/vellora-demo-network
data=$root/build/demo/data
for need in "$cli" "$network"; do [ -x "$need" ] || { echo "no $need: build the release preset" >&2; exit 2; }; done
[ -d "$data" ] || { echo "no $data: run scripts/demo-setup.sh" >&2; exit 2; }

run=$(mktemp -d)
"$network" --data "$data" --env-file "$run/.env" > "$run/demo-network.log" 2>&1 &
network_pid=$!
trap 'kill $network_pid 2>/dev/null || true; rm -rf "$run"' EXIT
for _ in $(seq 100); do [ -s "$run/.env" ] && break; sleep 0.05; done
[ -s "$run/.env" ] || { echo "the demo network did not start: $(cat "$run/demo-network.log")" >&2; exit 1; }

mkdir -p "$run/home"
(cd "$run" && HOME="$run/home" "$cli" invoke login '{"payload":{"login":"demo","password":"demo12345","remember":true}}') \
    > "$run/login.log" 2>&1 || { echo "signing in failed: $(tail -n 3 "$run/login.log")" >&2; exit 1; }

# shells.sh runs from the demo folder, where the .env is: paths given relative
# to here are made absolute first.
args=()
for arg in "$@"; do
    if [ -e "$arg" ]; then args+=("$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")"); else args+=("$arg"); fi
done
cd "$run"
HOME_TEMPLATE="$run/home" "$here/shells.sh" "${args[@]}"
