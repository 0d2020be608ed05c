#!/usr/bin/env bash
# quorvel.exe worked end to end under Wine in a virtual X display: the real
# dialogs, clicks and keys, every message box read, the TGA files compared
# with the PNG pixels and with the native command-line tool's output; then
# files given on its command line and dragged onto its window from an X
# program. The two screenshots of the run are left in build/mingw/e2e.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" --target quorvel quorvel-probe

# The native command-line tool, and the drag source where Qt is built.
native=build/default
cli=$native/app/cli/quorvel-cli
drag_source=$native/tests/qt/qt-drag-source
cmake --preset default >/dev/null
targets=(quorvel-cli)
if cmake --build --preset default --target help | grep -q '^qt-drag-source:'; then
  targets+=(qt-drag-source)
fi
cmake --build --preset default -j "$(nproc)" --target "${targets[@]}"

drag=()
[ -x "$drag_source" ] && drag=(--drag-source "$drag_source")
timeout 600 /usr/bin/python3 tests/win32/win32_e2e.py --build build/mingw --cli "$cli" "${drag[@]}"
