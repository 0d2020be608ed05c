#!/usr/bin/env bash
# The Debian package as it is released: built twice from the release preset
# in two clean build folders, the two packages byte for byte the same;
# checked by lintian (no error, no warning, no hardening tag); installed with
# dpkg into a scratch root, its programs run and its manual pages read
# (the command-line tool's page names every option its --help names, at the
# same version); then purged, leaving nothing behind.
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in cpack dpkg dpkg-deb lintian man python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "70-deb: $*" >&2; exit 1; }

# --- two builds, one package -------------------------------------------------
deb=$(bash tests/packages/build_twice.sh deb DEB "$scratch" --preset release)
echo "built $(basename "$deb") twice: the two packages are identical"

# --- lintian -------------------------------------------------------------------
# lintian leaves a temporary file behind: let it be in the scratch folder.
TMPDIR=$scratch lintian --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' |
  tee "$scratch/lintian.log" || true
if grep -E '^(E|W): ' "$scratch/lintian.log" >/dev/null; then
  fail "lintian found errors or warnings"
fi
if grep -E ': hardening-' "$scratch/lintian.log" >/dev/null; then
  fail "lintian finds the programs unhardened"
fi
echo "lintian: no error, no warning, no hardening tag"

# --- install, run, purge in a scratch root ---------------------------------
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg=(dpkg --root="$root" --force-not-root --force-depends --log=/dev/null)
"${dpkg[@]}" -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg -i failed"; }

cli=$root/usr/bin/quorvel-cli
version=$("$cli" --version)
echo "installed quorvel-cli --version: $version"
version=${version#quorvel-cli }
python3 tests/packages/write_sprite_png.py "$scratch/sprite.png"
"$cli" --uncompressed "$scratch/sprite.png"
[ "$(stat -c %s "$scratch/sprite.tga")" -eq $((18 + 4 * 3 * 4)) ] ||
  fail "the installed quorvel-cli wrote no 4 x 3 uncompressed TGA"

for page in quorvel quorvel-cli; do
  file=$root/usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "no manual page for $page"
  text=$(MANWIDTH=200 man -l "$file" 2>"$scratch/man.log")
  [ -s "$scratch/man.log" ] && { cat "$scratch/man.log" >&2; fail "man warns about $page.1"; }
  case "$text" in *"Quorvel $version"*) ;; *) fail "$page.1 is not the page of version $version" ;; esac
  [ "$page" = quorvel-cli ] || continue
  for option in $("$cli" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "quorvel-cli.1 does not document $option"
  done
done
echo "manual pages: both present, version $version, every option of quorvel-cli --help documented"

"${dpkg[@]}" --purge quorvel >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg --purge failed"; }
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || { echo "$left" >&2; fail "the purge left files behind"; }
echo "installed, run and purged in $root: nothing left"
