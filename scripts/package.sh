#!/usr/bin/env bash
# Usage: scripts/package.sh [BUILD_DIR]   (default: build, already built)
# Installs the build into a temporary prefix with cmake --install, makes the Debian package
# with cpack -G DEB and checks both: every file in its usual place, a valid desktop entry,
# the programs running from the unpacked tree in another working directory, and the
# package's declared dependencies satisfiable by apt on this Debian, and lintian with no
# errors and no warnings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package check failed: $*" >&2; exit 1; }

check_tree() {
  local prefix=$1
  for f in bin/quillfen bin/quillfen-gen bin/quillfen-import bin/quillfen-export bin/quillfen-render \
           share/quillfen/zoom-in.png share/quillfen/zoom-out.png share/quillfen/tool-colors.png \
           share/quillfen/tool-info.png share/applications/quillfen.desktop \
           share/icons/hicolor/scalable/apps/quillfen.svg share/mime/packages/quillfen.xml \
           share/doc/quillfen/copyright share/doc/quillfen/changelog.Debian.gz; do
    [ -e "$prefix/$f" ] || fail "$prefix/$f is missing"
  done
  for tool in quillfen quillfen-gen quillfen-import quillfen-export quillfen-render; do
    [ -e "$prefix/share/man/man1/$tool.1.gz" ] || fail "no compressed manual page for $tool"
  done
  # The pages come from --help: every long option it lists is in the page.
  for tool in quillfen-gen quillfen-import quillfen-export quillfen-render; do
    for option in $("$prefix/bin/$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      zcat "$prefix/share/man/man1/$tool.1.gz" | sed 's/\\-/-/g' | grep -q -- "$option" \
        || fail "man $tool lacks $option"
    done
  done
  desktop-file-validate "$prefix/share/applications/quillfen.desktop" || fail "desktop entry"
  # Quillfen claims its own datasets, not every SQLite file.
  grep -qx 'MimeType=application/x-quillfen-dataset;' "$prefix/share/applications/quillfen.desktop" \
    || fail "desktop entry claims other types"
  if command -v update-mime-database >/dev/null; then
    cp -r "$prefix/share/mime" "$work/mime"
    update-mime-database "$work/mime" >/dev/null 2>&1 || fail "mime database"
    grep -q 'application/x-quillfen-dataset:\*\.qfn\.db' "$work/mime/globs2" || fail "no glob for datasets"
    rm -rf "$work/mime"
  fi
  # The tools work from any folder: a plot out, a CSV round trip, and back in.
  mkdir -p "$work/elsewhere"
  (
    cd "$work/elsewhere"
    rm -f plot.db grid.csv stem.csv again.db
    for tool in quillfen-gen quillfen-import quillfen-export quillfen-render; do
      "$prefix/bin/$tool" --version | grep -q "^$tool " || fail "$tool --version"
    done
    "$prefix/bin/quillfen-gen" --side 4 --trees 3 plot.db >/dev/null 2>&1 || fail "quillfen-gen"
    "$prefix/bin/quillfen-export" plot.db grid.csv --all-trees --no-totals --stems stem.csv || fail "quillfen-export"
    "$prefix/bin/quillfen-import" grid.csv stem.csv again.db || fail "quillfen-import"
  )
}

echo "== cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/quillfen_*.deb | head -1)
echo "$deb"
dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked/usr"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwx libsqlite3 libcsv libicu libc6; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
# apt resolves the declared dependencies without installing anything.
apt-get install -s -qq "$deb" >/dev/null || fail "apt cannot satisfy the dependencies of $deb"
# lintian: no errors and no warnings (notes are left to the reader).
report=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1) && status=0 || status=$?
report=$(echo "$report" | grep -v 'root privileges' || true)
[ -z "$report" ] || echo "$report"
[ "$status" -eq 0 ] && ! echo "$report" | grep -q '^[EW]: ' || fail "lintian reports errors or warnings for $deb"
echo "package checks passed"
