#!/usr/bin/env bash
# The Windows zip as it is released: built twice with mingw-w64 in two clean
# build folders, the two zips byte for byte the same; its files exactly the
# programs and their documents; the version resource of both programs (read
# back by windres) the project's version, which quorvel-cli.exe --version and
# CHANGELOG.md also give; then unpacked and both programs run under Wine:
# quorvel-cli.exe converts a file, quorvel.exe opens its window in a virtual
# X display and exits with 0 when the window is closed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$(pwd)

for tool in cpack unzip x86_64-w64-mingw32-windres wine Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-zip.XXXXXX")
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "72-windows-zip: $*" >&2; exit 1; }

# --- two builds, one zip ---------------------------------------------------------
zip=$(bash tests/packages/build_twice.sh zip ZIP "$scratch" --preset mingw -DQUORVEL_BUILD_TESTS=OFF)
echo "built $(basename "$zip") twice: the two zips are identical"

# --- contents and versions -----------------------------------------------------
version=$(sed -n 's/^## \([^ ]*\) (.*$/\1/p' CHANGELOG.md | head -n1)
folder=quorvel-$version-win64
expected=$(printf '%s\n' CHANGELOG.md LICENSE.txt README.md quorvel-cli.exe quorvel.exe | sed "s|^|$folder/|")
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[ "$listed" = "$expected" ] || { printf 'the zip holds:\n%s\n' "$listed" >&2; fail "not the expected files"; }
unzip -q "$zip" -d "$scratch/unpacked"
dir=$scratch/unpacked/$folder
cmp README.md "$dir/README.md" && cmp LICENSE "$dir/LICENSE.txt" && cmp CHANGELOG.md "$dir/CHANGELOG.md" ||
  fail "the documents in the zip are not the repository's"

dotted=$(echo "$version" | tr . ,)
for program in quorvel quorvel-cli; do
  rc=$(x86_64-w64-mingw32-windres -i "$dir/$program.exe" -O rc) || fail "windres cannot read $program.exe"
  for line in "FILEVERSION ${dotted//,/, }, 0" "PRODUCTVERSION ${dotted//,/, }, 0" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"OriginalFilename\", \"$program.exe\""; do
    grep -qF "$line" <<<"$rc" || { echo "$rc" >&2; fail "$program.exe lacks $line in its version resource"; }
  done
done
echo "version resources: both programs $version"

# --- both programs under Wine ------------------------------------------------------
# A Wine prefix of this stage's own, set up on first use; its server ends
# with the stage (or before the window starts: a server started without a
# display would keep the window from showing).
export WINEPREFIX=$source_dir/build/zip-wineprefix
wine=(sh "$source_dir/cmake/wine_emulator.sh")
cli_version=$("${wine[@]}" "$dir/quorvel-cli.exe" --version | tr -d '\r')
[ "$cli_version" = "quorvel-cli $version" ] || fail "quorvel-cli.exe --version says '$cli_version'"
python3 tests/packages/write_sprite_png.py "$scratch/sprite.png"
(cd "$scratch" && "${wine[@]}" "$dir/quorvel-cli.exe" --uncompressed sprite.png)
[ "$(stat -c %s "$scratch/sprite.tga")" -eq $((18 + 4 * 3 * 4)) ] ||
  fail "the unpacked quorvel-cli.exe wrote no 4 x 3 uncompressed TGA"
echo "unpacked quorvel-cli.exe under Wine: $cli_version, converted a file"

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$scratch/display")"
wineserver -k 2>/dev/null || true
wineserver -w

"${wine[@]}" "$dir/quorvel.exe" >"$scratch/quorvel.log" 2>&1 &
app_pid=$!
main=$(timeout 120 xdotool search --sync --onlyvisible --name '^Quorvel free converter$' | head -n1) || true
[ -n "$main" ] || { cat "$scratch/quorvel.log" >&2; fail "the window of quorvel.exe did not appear"; }
python3 tests/qt/x11_close_window.py "$main"
status=0
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "quorvel.exe is still running after its window was closed"
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || { cat "$scratch/quorvel.log" >&2; fail "quorvel.exe exited with $status"; }
echo "unpacked quorvel.exe under Wine: its window opened, and closed with exit code 0"
