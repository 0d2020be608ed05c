#!/usr/bin/env bash
# The Windows build: quorvel.exe and the core's unit tests cross-built with
# mingw-w64, the tests run under Wine (each test program once; the Wine
# prefix lives in build/mingw and is set up on first use).
#
# The tests are deterministic, but a Wine process can fail to start while a
# fresh prefix settles. So a failed program is run once more on its own: if
# it passes then, the stage passes and says so, with the first run's output
# shown at the end, where a short log keeps it; if it fails again, the stage
# fails with both outputs.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
if ctest --preset mingw -j "$jobs"; then exit 0; fi

testing=build/mingw/Testing/Temporary
first_run=$(mktemp)
trap 'rm -f "$first_run"' EXIT
cp "$testing/LastTest.log" "$first_run"
failed=$(cut -d: -f2 "$testing/LastTestsFailed.log" | paste -sd' ')
status=0
ctest --preset mingw --rerun-failed -j 1 || status=$?

printf '\n==== Windows tests that failed on the first run: %s ====\n' "$failed"
# The first run's output of each failed program, from LastTest.log's
# per-test sections.
for name in $failed; do
  awk -v name="$name" '
    /^[0-9]+\/[0-9]+ Testing: / { show = ($3 == name) }
    show' "$first_run" | tail -n 40
done
if [ "$status" -eq 0 ]; then
  echo "They passed when run again on their own: Wine's start-up, not the code."
fi
exit "$status"
