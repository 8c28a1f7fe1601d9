#!/usr/bin/env bash
# Publishes the demo network's assemblies the way an operator would: lays out
# each assembly's folders from the files scripts/demo-setup.sh built, then
# writes their manifests with vellora-pack (docs/operators.md):
#   build/demo/data/assemblies/<name>/{data,game}   what the launcher installs
#   build/demo/data/manifests/<name>/assembly.json  the assembly manifest
#   build/demo/data/manifests/<name>/manifest.vlr   the game-files manifest
# The demo network's port is chosen when it starts, so the addresses carry
# "{{port}}", which vellora-demo-network fills in as it serves a manifest
# (the manifests hold no checksum of their own, the files' do not change).
# Cheap, so it runs at every set-up and follows changes to vellora-pack.
set -euo pipefail
cd "$(dirname "$0")/.."
pack=${VELLORA_PACK:-build/release/vellora-pack}
files=build/demo/data/files
templates=tools/demo_network/assemblies
out=build/demo/data/assemblies
manifests=build/demo/data/manifests
[ -x "$pack" ] || { echo "demo-assemblies: build vellora-pack first ($pack)" >&2; exit 1; }

rm -rf "$out" "$manifests"
# name: the versions it holds, the base version first
for entry in "survival:1.20.1" "magic:1.20.1 1.20.1-forge-47.2.0" "classic:1.16.5"; do
  name=${entry%%:*}
  data=$out/$name/data
  game=$out/$name/game
  mkdir -p "$data/config" "$data/assets/indexes" "$data/libraries/example/vellora/demo-lib/1.0" \
           "$game/mods" "$game/config" "$manifests/$name"
  for version in ${entry#*:}; do
    mkdir -p "$data/versions/$version"
    cp "$templates/versions/$version.json" "$data/versions/$version/$version.json"
    cp "$files/client/demo-game.jar" "$data/versions/$version/client.jar"
  done
  cp "$files/libraries/example/vellora/demo-lib/1.0/demo-lib-1.0.jar" "$data/libraries/example/vellora/demo-lib/1.0/"
  cp "$files/config/options.txt" "$data/config/"
  cp "$files/assets/5.json" "$data/assets/indexes/5.json"
  cp "$files/mods/vellora-core.jar" "$game/mods/"
  cp "$files/config/vellora-core.toml" "$game/config/"

  base="http://127.0.0.1:{{port}}/assemblies/$name"
  "$pack" manifest "$data" --base-url "$base/data" --policy "$templates/assembly-policy.json" \
    -o "$manifests/$name/assembly.json"
  "$pack" manifest "$game" --base-url "$base/game" --policy "$templates/game-policy.json" \
    -o "$manifests/$name/manifest.vlr"
done
echo "demo-assemblies: manifests in $manifests"
