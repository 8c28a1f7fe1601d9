#!/usr/bin/env bash
# Writes the archive harness's seeds into the folder given: tiny runtime-like
# ZIP and tar archives with a folder, files, a symbolic link and a hard link,
# each behind the harness's first byte (0 runtime ZIP, 1 runtime tar.gz,
# 2 runtime tar, 3 native jar).
set -euo pipefail
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/jdk/bin" "$work/jdk/lib/server" "$work/jdk/legal/java.base" "$work/META-INF"
printf '#!/bin/sh\n' > "$work/jdk/bin/java"
chmod 755 "$work/jdk/bin/java"
printf 'lib' > "$work/jdk/lib/server/libjvm.so"
printf 'x' > "$work/jdk/legal/java.base/LICENSE"
ln -s ../java.base/LICENSE "$work/jdk/legal/java.base/COPY"
ln "$work/jdk/bin/java" "$work/jdk/bin/javaw"
printf 'Manifest-Version: 1.0\n' > "$work/META-INF/MANIFEST.MF"
printf 'so' > "$work/liblwjgl.so"

(cd "$work" && zip -qry runtime.zip jdk && zip -qry native.zip META-INF liblwjgl.so)
(cd "$work" && tar --blocking-factor=1 -cf runtime.tar jdk && gzip -9nc runtime.tar > runtime.tar.gz)
# Links that stay inside word by word but leave through one another.
mkdir -p "$work/chain/jdk"
ln -s . "$work/chain/jdk/x"
ln -s x/x/x/../../.. "$work/chain/jdk/up"
(cd "$work/chain" && tar --blocking-factor=1 -cf ../chain.tar jdk && zip -qry ../chain.zip jdk)
{ printf '\2'; cat "$work/chain.tar"; } > "$out/link-chain-tar"
{ printf '\3'; cat "$work/chain.zip"; } > "$out/link-chain-jar"
{ printf '\0'; cat "$work/runtime.zip"; } > "$out/runtime-zip"
{ printf '\1'; cat "$work/runtime.tar.gz"; } > "$out/runtime-tar-gz"
{ printf '\2'; cat "$work/runtime.tar"; } > "$out/runtime-tar"
{ printf '\3'; cat "$work/native.zip"; } > "$out/native-jar"
