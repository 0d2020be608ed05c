# The Linux program in a real X server (Xvfb), from its Debian package: the
# package built by CPack from the default build, unpacked into a scratch
# root, its quorvel-cli run, its quorvel started, the main window and the
# About box photographed, the window closed through WM_DELETE_WINDOW (what
# the close box sends) and its exit code checked.
#
# The screenshots go to a scratch folder; with --update-docs (or
# QUORVEL_UPDATE_SCREENSHOTS=1) they replace docs/screenshot-qt-main.png and
# docs/screenshot-qt-about.png instead.
set -euo pipefail

build=${QUORVEL_BUILD_DIR:-build/default}
update_docs=${QUORVEL_UPDATE_SCREENSHOTS:-0}
[ "${1:-}" = "--update-docs" ] && update_docs=1

if [ ! -x "$build/app/qt/quorvel" ]; then
  echo "No $build/app/qt/quorvel (QUORVEL_BUILD_QT is off?): nothing to run in Xvfb."
  exit 0
fi
for tool in Xvfb xdotool import cpack dpkg-deb python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-xvfb.XXXXXX")
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- the package -----------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/package/quorvel_*.deb)
echo "built $(basename "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 qt6-qpa-plugins; do
  case "$depends" in *"$needed"*) ;; *) echo "the package does not depend on $needed" >&2; exit 1 ;; esac
done
root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/quorvel usr/share/applications/quorvel.desktop \
            usr/share/icons/hicolor/48x48/apps/quorvel.png; do
  [ -e "$root/$file" ] || { echo "the package lacks /$file" >&2; exit 1; }
done
if [ -x "$root/usr/bin/quorvel-cli" ]; then
  version=$("$root/usr/bin/quorvel-cli" --version)
  echo "unpacked quorvel-cli --version: $version"
  case "$version" in quorvel-cli*) ;; *) echo "unexpected version line" >&2; exit 1 ;; esac
else
  echo "the package holds no quorvel-cli yet (app/cli not built); only quorvel checked" >&2
fi

# --- the window in Xvfb ------------------------------------------------------
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
echo "Xvfb on $DISPLAY"

shots=$scratch/shots
[ "$update_docs" = 1 ] && shots=docs
mkdir -p "$shots"

find_window() {  # find_window <exact title>: the id of the visible window
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}
geometry() {  # geometry <id>: sets W and H (pixels)
  eval "$(xdotool getwindowgeometry --shell "$1")"
  W=$WIDTH H=$HEIGHT
}
click_at() {  # click_at <id> <x du> <y du> <width du> <height du>: clicks the
  # point given in the dialog units of a window that is <width du> wide
  geometry "$1"
  xdotool mousemove --window "$1" $(($2 * W / $4)) $(($3 * H / $5)) click 1
}
shoot() {  # shoot <id> <file>: the window's pixels, without time stamps
  sleep 0.5
  import -window "$1" -define png:exclude-chunks=date,time "$2"
  echo "screenshot $2"
}

QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$root/usr/bin/quorvel" >"$scratch/quorvel.log" 2>&1 &
app_pid=$!
main=$(find_window "Quorvel free converter")
[ -n "$main" ] || { echo "the main window did not appear" >&2; cat "$scratch/quorvel.log" >&2; exit 1; }
geometry "$main"
echo "main window $main: ${W}x${H} pixels"
shoot "$main" "$shots/screenshot-qt-main.png"

# About sits at 166,44 (24 x 26) in the 193 x 73 window; OK at 65,56
# (52 x 12) in the 119 x 71 About box.
click_at "$main" 178 57 193 73
about=$(find_window "About")
[ -n "$about" ] || { echo "the About box did not open" >&2; exit 1; }
shoot "$about" "$shots/screenshot-qt-about.png"
click_at "$about" 91 62 119 71
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1; then
  echo "OK did not close the About box" >&2
  exit 1
fi

python3 tests/qt/x11_close_window.py "$main"
status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "quorvel is still running after its window was closed" >&2
  exit 1
fi
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || { echo "quorvel exited with $status" >&2; cat "$scratch/quorvel.log" >&2; exit 1; }
echo "closed through the close box: exit code 0"
