#!/usr/bin/env bash
# Builds the demo network's files into build/demo/data/files: the demo game
# (client jar), a library, a do-nothing Java agent, a few mods and configs,
# and a Java runtime archive made from the machine's JDK. Runs once; delete
# build/demo to rebuild.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/demo/data/files
stamp=build/demo/data/.done
# The assemblies and their manifests are remade every time (vellora-pack).
[ -f "$stamp" ] && exec bash scripts/demo-assemblies.sh

javac_bin=$(readlink -f "$(command -v javac)")
jdk_home=$(dirname "$(dirname "$javac_bin")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/classes" "$out"/{client,agent,runtime,mods,config,assets} \
         "$out/libraries/example/vellora/demo-lib/1.0"
javac -d "$work/classes" tools/demo_network/java/demo/*.java

jar --create --file "$out/client/demo-game.jar" --main-class demo.Game -C "$work/classes" demo/Game.class
jar --create --file "$out/libraries/example/vellora/demo-lib/1.0/demo-lib-1.0.jar" -C "$work/classes" demo/Library.class
printf 'Premain-Class: demo.Agent\n' > "$work/agent.mf"
jar --create --file "$out/agent/authlib-injector-1.2.5-alpha-1.jar" --manifest "$work/agent.mf" -C "$work/classes" demo/Agent.class

for mod in vellora-core optional-minimap optional-shaders; do
  mkdir -p "$work/mod-$mod"
  printf 'modid=%s\n' "$mod" > "$work/mod-$mod/mod.properties"
  jar --create --file "$out/mods/$mod.jar" -C "$work/mod-$mod" mod.properties
done
printf 'lang:ru_ru\nfov:90\n' > "$out/config/options.txt"
printf '[core]\nwelcome = "Vellora"\n' > "$out/config/vellora-core.toml"
printf '{"objects":{}}\n' > "$out/assets/5.json"

# The runtime: the machine's JDK with links resolved, under one top folder.
tar -C "$(dirname "$jdk_home")" -h --transform "s,^$(basename "$jdk_home"),jdk," \
    --exclude='*/lib/src.zip' --exclude='*/man' --exclude='*/legal' --exclude='*/demo' \
    -cf - "$(basename "$jdk_home")/bin" "$(basename "$jdk_home")/lib" "$(basename "$jdk_home")/conf" \
    "$(basename "$jdk_home")/release" 2>/dev/null | gzip -1 > "$out/runtime/jdk-linux-x64.tar.gz"
touch "$stamp"
echo "demo-setup: files in $out"
bash scripts/demo-assemblies.sh
