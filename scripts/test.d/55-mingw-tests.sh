#!/usr/bin/env bash
# The Windows build: quorvel.exe and the core's unit tests cross-built with
# mingw-w64, the tests run under Wine (each test program once; the Wine
# prefix lives in build/mingw and is set up on first use).
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
ctest --preset mingw -j "$jobs"
