#!/usr/bin/env bash
# Makes the Windows Installer package from packaging/windows/vellora-launcher.wxs
# with wixl (Debian's msitools): the two programs of STAGE (vellora-cli.exe and
# vellora-launcher.exe, already stripped) and the icon, into OUT, as the
# project's version (CMakeLists.txt) or as VERSION (x.y.z) when given.
#   bash scripts/windows-msi.sh STAGE OUT.msi [VERSION]
set -euo pipefail
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: windows-msi.sh STAGE OUT.msi [VERSION]" >&2; exit 2; }
stage=$(realpath "$1")
out=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
version=${3:-$(sed -n 's/^project(vellora_launcher VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "windows-msi: version '$version' is not x.y.z" >&2; exit 2; }
for exe in vellora-cli.exe vellora-launcher.exe; do
  [ -f "$stage/$exe" ] || { echo "windows-msi: $stage/$exe is missing" >&2; exit 1; }
done
command -v wixl >/dev/null || { echo "windows-msi: wixl is missing (bash scripts/build-windows.sh --packages-only installs it)" >&2; exit 1; }
# wixl reads the sources relative to the folder it runs in.
cp "$root/packaging/vellora-launcher.ico" "$stage/"
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && wixl --arch x64 -D Version="$version" -D SourceDir=. -D IconFile=vellora-launcher.ico \
  -o "$out" "$root/packaging/windows/vellora-launcher.wxs")
