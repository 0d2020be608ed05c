#!/bin/sh
# Runs a cross-built Windows program under Wine: wine_emulator.sh PROGRAM [ARGS].
#
# The Wine prefix is $WINEPREFIX when set, else build/mingw/wineprefix beside
# the program's build tree (the first folder above the program that holds a
# CMakeCache.txt). The first run creates it with `wineboot -i`, under a lock
# so that tests started in parallel wait for one set-up instead of racing;
# the Mono and Gecko installers are switched off, so nothing asks or
# downloads. Wine's own debug output is silenced.
set -eu

program=$1
if [ -z "${WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$program")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" = / ] && dir=${TMPDIR:-/tmp}/quorvel-wine-$(id -u)
  WINEPREFIX=$dir/wineprefix
fi
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/.quorvel-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quorvel-ready" ]; then
      # No display is needed or wanted for the set-up.
      DISPLAY= wineboot -i >/dev/null 2>&1 || true
      wineserver -w
      touch "$WINEPREFIX/.quorvel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
