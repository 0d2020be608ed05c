#!/usr/bin/env bash
# quorvel.exe worked end to end under Wine in a virtual X display: the real
# dialogs, clicks and keys, every message box read, the TGA files compared
# with the PNG pixels and with the native command-line tool's output. The
# two screenshots of the run are left in build/mingw/e2e.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" --target quorvel quorvel-probe

cli=build/default/app/cli/quorvel-cli
if [ ! -x "$cli" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target quorvel-cli
fi

timeout 600 /usr/bin/python3 tests/win32/win32_e2e.py --build build/mingw --cli "$cli"
