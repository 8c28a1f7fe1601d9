#!/usr/bin/env bash
# Prints the machine's own Debian package sources for one release, as
# "URI SUITE COMPONENT..." lines: the release itself, then its -updates and
# -security suites where the machine has them. Read from /etc/apt/sources.list,
# /etc/apt/sources.list.d/*.list and deb822 *.sources files, so that scripts
# that build a Debian root use the mirror this machine uses and the repository
# names none. Usage: bash scripts/debian-sources.sh [RELEASE]   (bookworm)
set -euo pipefail
release=${1:-bookworm}
apt_dir=${APT_SOURCES_DIR:-/etc/apt}

files=()
for f in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done
[ ${#files[@]} -gt 0 ] || { echo "debian-sources: no package sources in $apt_dir" >&2; exit 1; }

entries=$(for f in "${files[@]}"; do
  case $f in
    *.sources) awk '
      function flush(  t, u, s, nt, nu, ns, i, j, k) {
        if (f["enabled"] != "no" && f["uris"] != "" && f["suites"] != "") {
          nt = split(f["types"], t, " ")
          for (i = 1; i <= nt; i++) if (t[i] == "deb") {
            nu = split(f["uris"], u, " "); ns = split(f["suites"], s, " ")
            for (j = 1; j <= nu; j++) for (k = 1; k <= ns; k++) print u[j], s[k], f["components"]
          }
        }
        delete f; key = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (key != "") f[key] = f[key] " " $0; next }
      { key = tolower(substr($0, 1, index($0, ":") - 1)); f[key] = substr($0, index($0, ":") + 1) }
      END { flush() }' "$f" ;;
    *) awk '
      /^[ \t]*deb[ \t]/ {
        line = $0; sub(/#.*/, "", line); gsub(/\[[^]]*\]/, "", line)
        n = split(line, w, " "); out = w[2]
        for (i = 3; i <= n; i++) out = out " " w[i]
        print out
      }' "$f" ;;
  esac
done | awk '{ $1 = $1; print }')

found=0
for suite in "$release" "$release-updates" "$release-security"; do
  line=$(awk -v s="$suite" '$2 == s { print; exit }' <<<"$entries")
  [ -n "$line" ] && { echo "$line"; found=1; }
  [ "$suite" = "$release" ] && [ -z "$line" ] && { echo "debian-sources: the machine's package sources have no '$release' suite" >&2; exit 1; }
done
exit 0
