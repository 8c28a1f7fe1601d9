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

# The runtime: the JDK's real files under one top folder "jdk", links resolved.
# A package installed without its recommends can leave links to files that
# are not there (Debian's default-jdk: lib/libatk-wrapper.so); the runtime
# works without them, so they are left out and named.
jdk_parent=$(dirname "$jdk_home") jdk_name=$(basename "$jdk_home")
parts=("$jdk_name/bin" "$jdk_name/lib" "$jdk_name/conf" "$jdk_name/release")
(cd "$jdk_parent" && find -L "${parts[@]}" -type l) > "$work/dangling"
if [ -s "$work/dangling" ]; then
  echo "demo-setup: leaving out links that point nowhere: $(paste -sd ' ' "$work/dangling")"
fi
(cd "$jdk_parent" && find -L "${parts[@]}" -path "$jdk_name/lib/src.zip" -prune -o ! -type l -print0) > "$work/runtime-files"
tar -C "$jdk_parent" -h --no-recursion --null -T "$work/runtime-files" \
    --transform "s,^$jdk_name,jdk," -cf - | gzip -1 > "$work/runtime.tar.gz"
mv "$work/runtime.tar.gz" "$out/runtime/jdk-linux-x64.tar.gz"
touch "$stamp"
echo "demo-setup: files in $out"
bash scripts/demo-assemblies.sh
