# The Linux program in a real X server (Xvfb), from its Debian package: the
# package built by CPack from the default build, unpacked into a scratch
# root, its quorvel-cli run, its quorvel started, the main window and the
# About box photographed, the window closed through WM_DELETE_WINDOW (what
# the close box sends) and its exit code checked. Then files reach the
# window as a user brings them: named on the command line, and dragged from
# another program (tests/qt/drag_source.cpp, a real XDND drag moved by
# xdotool) onto the window, before and during a batch; each selection is
# converted and the TGA files it wrote are counted. The desktop entry is
# checked for what "Open with" needs.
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
for tool in Xvfb xdotool import convert cpack dpkg-deb python3; do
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

# "Open with": the entry takes any number of local files and says it opens PNG.
entry=$root/usr/share/applications/quorvel.desktop
for line in 'Exec=quorvel %F' 'MimeType=image/png;'; do
  grep -qxF "$line" "$entry" || { echo "quorvel.desktop lacks the line $line" >&2; exit 1; }
done
main_categories=$(sed -n 's/^Categories=//p' "$entry" | tr ';' '\n' |
  grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$main_categories" = 1 ] || { echo "quorvel.desktop has $main_categories main categories, not one" >&2; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry"
fi
echo "desktop entry: Exec=quorvel %F, MimeType=image/png;, one main category"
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

close_and_wait() {  # close_and_wait <window id>: the close box, then exit code 0
  python3 tests/qt/x11_close_window.py "$1"
  local status=0
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "quorvel is still running after its window was closed" >&2
    exit 1
  fi
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || { echo "quorvel exited with $status" >&2; cat "$scratch/quorvel.log" >&2; exit 1; }
}

close_and_wait "$main"
echo "closed through the close box: exit code 0"

# --- files from the command line and from drops ------------------------------
drag_source=$build/tests/qt/qt-drag-source
if [ ! -x "$drag_source" ]; then
  echo "No $drag_source (tests not built): the drops are not tried." >&2
  exit 0
fi
files=$scratch/files
mkdir -p "$files/art" "$files/other"
for name in art/one.png art/Two.PNG other/three.png loose.png; do
  convert -size 5x3 xc:'rgba(200,30,60,0.5)' "PNG32:$files/$name"
done
convert -size 4x4 xc:'rgb(10,20,30)' "PNG24:$files/art/rgb.png"
echo "not a picture" >"$files/art/notes.txt"

start_quorvel() {  # start_quorvel [ARG...]: sets app_pid and main
  (cd "$files" && QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec "$root/usr/bin/quorvel" "$@") \
    >"$scratch/quorvel.log" 2>&1 &
  app_pid=$!
  main=$(find_window "Quorvel free converter")
  [ -n "$main" ] || { echo "the main window did not appear" >&2; cat "$scratch/quorvel.log" >&2; exit 1; }
  sleep 0.5
}
written() {  # written: the TGA files under $files, one name a line
  (cd "$files" && find . -name '*.tga' | LC_ALL=C sort)
}
convert_all() {  # convert_all <boxes>: Convert, then each of that many message boxes closed
  click_at "$main" 145 57 193 73
  local box
  for _ in $(seq "$1"); do
    box=$(find_window "Quorvel converter")
    [ -n "$box" ] || { echo "no message box came" >&2; exit 1; }
    [ -n "${during_box:-}" ] && { "$during_box" "$box"; during_box=; }
    python3 tests/qt/x11_close_window.py "$box"
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name '^Quorvel converter$' 2>/dev/null | grep -qx "$box" || break
      sleep 0.1
    done
  done
}
drag_onto_main() {  # drag_onto_main PATH...: a real drag from another program
  "$drag_source" "$@" >"$scratch/drag.log" 2>&1 &
  local source_pid=$! source
  source=$(find_window "quorvel drag source")
  [ -n "$source" ] || { echo "the drag source did not appear" >&2; exit 1; }
  # A point of the main window that no message box covers.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local x= y= px py box
  for point in "1 1" "3 1" "1 3" "3 3" "2 2" "1 2" "3 2"; do
    set -- $point
    px=$((X + WIDTH * $1 / 4)) py=$((Y + HEIGHT * $2 / 4))
    for box in $(xdotool search --onlyvisible --name '^Quorvel converter$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/BOX_/')"
      if [ "$px" -ge "$BOX_X" ] && [ "$px" -lt $((BOX_X + BOX_WIDTH)) ] &&
         [ "$py" -ge "$BOX_Y" ] && [ "$py" -lt $((BOX_Y + BOX_HEIGHT)) ]; then
        px=
        break
      fi
    done
    [ -n "$px" ] && { x=$px y=$py; break; }
  done
  [ -n "$x" ] || { echo "every point of the window is under a message box" >&2; exit 1; }
  xdotool mousemove --window "$source" 30 30 mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((30 + (x - 30) * step / 8)) $((30 + (y - 30) * step / 8))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  for _ in $(seq 80); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
}

# One file by a relative name and one folder: the folder gives its PNG files
# (one is RGB and refused by the batch: one message box), the text file stays.
start_quorvel loose.png art
convert_all 2
got=$(written | tr '\n' ' ')
[ "$got" = "./art/Two.tga ./art/one.tga ./loose.tga " ] ||
  { echo "from the command line: wrote '$got'" >&2; exit 1; }
echo "command line 'quorvel loose.png art': converted $got"
find "$files" -name '*.tga' -delete

# A drag of a folder and a file replaces that selection.
drag_onto_main "$files/other" "$files/art/one.png"
grep -q '^dropped [1-9]' "$scratch/drag.log" ||
  { echo "the window did not take the drop:" >&2; cat "$scratch/drag.log" >&2; exit 1; }
convert_all 1
got=$(written | tr '\n' ' ')
[ "$got" = "./art/one.tga ./other/three.tga " ] || { echo "after the drop: wrote '$got'" >&2; exit 1; }
echo "dropped other/ and art/one.png: converted $got"
find "$files" -name '*.tga' -delete

# A drop while a batch shows its first message is refused; the selection
# converted next is still the one before.
drag_onto_main "$files/art"
find "$files" -name '*.tga' -delete
busy_drop() {  # busy_drop <box>: the box moved off the window, then the drop
  xdotool windowmove "$1" 0 400
  sleep 0.3
  drag_onto_main "$files/loose.png"
}
during_box=busy_drop
convert_all 2
grep -q '^dropped 0' "$scratch/drag.log" ||
  { echo "a drop during the batch was taken:" >&2; cat "$scratch/drag.log" >&2; exit 1; }
find "$files" -name '*.tga' -delete
convert_all 2
got=$(written | tr '\n' ' ')
[ "$got" = "./art/Two.tga ./art/one.tga " ] || { echo "after the busy drop: wrote '$got'" >&2; exit 1; }
echo "a drop during the batch was refused; the selection stayed art/"

close_and_wait "$main"
