#!/usr/bin/env bash
# The installer package under Wine, in a fresh prefix of its own: builds the
# package of build/windows's two programs (scripts/windows-msi.sh) at the
# project's version and at the next patch version, then
#   1. installs the first (msiexec /i /qn) and checks the programs in
#      %LOCALAPPDATA%\Programs\Vellora Launcher, the Start-menu shortcut, the
#      "Installed apps" entry (name, version, publisher, no modify) with the
#      product registered for the user, and the vellora: link keys value for
#      value; runs the installed vellora-cli.exe invoke get_app_version;
#   2. installs the second over it: the entry's version changes, one entry,
#      one copy of the programs; the first one is then refused (a downgrade);
#   3. uninstalls (msiexec /x /qn): programs, shortcut, entry and link keys
#      are gone, a file in the application folder made before is kept.
# Prints each check and a verdict; exits non-zero when a check fails.
# Builds the two programs first when needed (scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

bash scripts/build-windows.sh --target vellora-cli vellora-launcher

work=$(mktemp -d)
cleanup() {
  # Only this test's own Wine, whatever prefix the caller uses.
  [ -d "$work/prefix" ] && { WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/stage"
x86_64-w64-mingw32-strip -o "$work/stage/vellora-cli.exe" build/windows/vellora-cli.exe
x86_64-w64-mingw32-strip -o "$work/stage/vellora-launcher.exe" build/windows/src/app/vellora-launcher.exe
bash scripts/windows-msi.sh "$work/stage" "$work/old.msi"
property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
version=$(property "$work/old.msi" ProductVersion)
IFS=. read -r major minor patch <<<"$version"
newer="$major.$minor.$((patch + 1))"
bash scripts/windows-msi.sh "$work/stage" "$work/new.msi" "$newer"
old_code=$(property "$work/old.msi" ProductCode)
new_code=$(property "$work/new.msi" ProductCode)

export WINEPREFIX=$work/prefix
source scripts/wine-env.sh
win() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }
unix_path() { win winepath -u "$1"; }
read -r local_app_data app_data profile < <(win cmd /c 'echo %LOCALAPPDATA% %APPDATA% %USERPROFILE%')
program_dir="$local_app_data\\Programs\\Vellora Launcher"
program="$program_dir\\vellora-launcher.exe"
programs_unix=$(unix_path "$program_dir")
shortcut_unix=$(unix_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Vellora Launcher.lnk")
app_folder_unix=$(unix_path "$profile\\.vellora_launcher")

failed=()
check() {
  local what=$1
  shift
  if "$@"; then
    echo "test-windows-msi:   ok: $what"
  else
    echo "test-windows-msi:   FAILED: $what" >&2
    failed+=("$what")
  fi
}
# A value as `reg query` shows it ("" for the default value), or nothing and
# status 1 when the key or value is missing.
reg_value() {
  local out
  if [ -z "$2" ]; then out=$(win reg query "$1" /ve) || return 1; else out=$(win reg query "$1" /v "$2") || return 1; fi
  local name=${2:-(Default)}
  grep -q "^    $name    REG_" <<<"$out" || return 1
  sed -n "s/^    $name    REG_[A-Z_]*    \{0,1\}//p" <<<"$out"
}
is() { [ "$1" = "$2" ] || { echo "test-windows-msi:     got '$1', want '$2'" >&2; return 1; }; }
has_value() {
  local value
  value=$(reg_value "$1" "$2") || { echo "test-windows-msi:     no value '${2:-(Default)}' in $1" >&2; return 1; }
  is "$value" "$3"
}
no_key() { ! win reg query "$1" >/dev/null; }
# Wine's msiexec writes a per-user product's "Installed apps" entry under
# HKLM; Windows writes it under HKCU. The entry is looked for in both.
uninstall_key() {
  local root
  for root in HKCU HKLM; do
    local key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"
    win reg query "$key" >/dev/null && { echo "$key"; return 0; }
  done
  return 1
}
# The entries, in both places, whose DisplayName is the launcher's.
entry_count() {
  local root
  for root in HKCU HKLM; do
    win reg query "$root\Software\Microsoft\Windows\CurrentVersion\Uninstall" /s || true
  done | grep -c '^    DisplayName    REG_SZ    Vellora Launcher$' || true
}
copies() { find "$WINEPREFIX/drive_c" -iname vellora-launcher.exe | wc -l; }
# The product code packed the way Windows Installer keys a product for the
# user (each GUID group's characters reversed, the last two groups by pairs).
packed() {
  local g=${1//[\{\}-]/}
  local out="" i
  out+=$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")
  for ((i = 16; i < 32; i += 2)); do out+=${g:i+1:1}${g:i:1}; done
  echo "$out"
}
cli_version() { win "$program_dir\\vellora-cli.exe" invoke get_app_version | grep -o '{"ok":.*}'; }

echo "test-windows-msi: installing $version"
check "msiexec /i installs $version" win msiexec /i "$(win winepath -w "$work/old.msi")" /qn
check "both programs are in the user's Programs folder" \
  test -f "$programs_unix/vellora-launcher.exe" -a -f "$programs_unix/vellora-cli.exe"
check "the Start-menu shortcut is there" test -f "$shortcut_unix"
check "the shortcut starts the launcher" grep -aqi 'vellora-launcher.exe' "$shortcut_unix"
entry=$(uninstall_key "$old_code" || true)
check "an \"Installed apps\" entry" test -n "$entry"
check "  named Vellora Launcher" has_value "$entry" DisplayName "Vellora Launcher"
check "  of version $version" has_value "$entry" DisplayVersion "$version"
check "  published by Vellora" has_value "$entry" Publisher "Vellora"
check "  with no Modify button" has_value "$entry" NoModify 0x1
check "  with the icon" has_value "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed "$old_code")" ProductIcon \
  "$(win cmd /c echo %APPDATA%)\\Microsoft\\Installer\\$old_code\\VelloraIcon"
check "the product is installed for the user" \
  has_value "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed "$old_code")" ProductName "Vellora Launcher"
links='HKCU\Software\Classes\vellora'
check "vellora: names the launcher" has_value "$links" "" "URL:Vellora Launcher"
check "vellora: is a URL scheme" has_value "$links" "URL Protocol" ""
check "vellora: has the launcher's icon" has_value "$links\\DefaultIcon" "" "\"$program\",0"
check "vellora: links open the launcher" has_value "$links\\shell\\open\\command" "" "\"$program\" \"%1\""
check "the installed vellora-cli.exe answers get_app_version" is "$(cli_version)" "{\"ok\":\"$version\"}"

echo "test-windows-msi: installing $newer over it"
check "msiexec /i installs $newer" win msiexec /i "$(win winepath -w "$work/new.msi")" /qn
entry=$(uninstall_key "$new_code" || true)
check "the entry is $newer's" has_value "$entry" DisplayVersion "$newer"
check "$version's entry is gone" no_key "$(uninstall_key "$old_code" || echo "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$old_code")"
check "one entry named Vellora Launcher" is "$(entry_count)" 1
check "one copy of the launcher" is "$(copies)" 1
check "the link keys stay" has_value "$links\\shell\\open\\command" "" "\"$program\" \"%1\""
check "$version is refused over $newer" bash -c '! "$@"' _ "$wine" msiexec /i "$(win winepath -w "$work/old.msi")" /qn
check "  and $newer stays" has_value "$entry" DisplayVersion "$newer"

echo "test-windows-msi: uninstalling"
mkdir -p "$app_folder_unix"
echo '{"kept":true}' >"$app_folder_unix/settings-kept.json"
check "msiexec /x uninstalls" win msiexec /x "$(win winepath -w "$work/new.msi")" /qn
check "the programs are gone" test ! -e "$programs_unix/vellora-launcher.exe" -a ! -e "$programs_unix/vellora-cli.exe"
check "the program folder is gone" test ! -e "$programs_unix"
check "the shortcut is gone" test ! -e "$shortcut_unix"
check "the entry is gone" is "$(entry_count)" 0
check "the link keys are gone" no_key "$links"
check "the application folder is kept" test -f "$app_folder_unix/settings-kept.json"

took=$(( $(date +%s) - started ))
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-windows-msi: FAILED in ${took}s: ${#failed[@]} check(s): ${failed[*]}" >&2
  exit 1
fi
echo "test-windows-msi: passed in ${took}s"
