# Sourced by the scripts that run Windows test binaries: Wine from Debian,
# no display, a prefix of its own in build/windows/wine-prefix (made on first
# use), Wine's own messages off. Sets `wine`.
wine=/usr/lib/wine/wine64
export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompt in a fresh prefix
unset DISPLAY WAYLAND_DISPLAY
if [ ! -d "$WINEPREFIX" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w || true
fi
