#!/usr/bin/env bash
# Usage: check-layers.sh SOURCE_DIR BINARY_DIR
# The include check of the layers (cmake/CheckLayer.cmake) passes the tree as it is and
# stops at an include that crosses a layer the wrong way; the programs built from the
# layers below render/ alone load no GUI part of wxWidgets.
set -euo pipefail
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"
for folder in support data prefs model gis render app; do
  cp -r "$src/$folder" "$tree/"
done
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() {
  cmake -DROOT="$tree" -DLAYER="$1" -P "$src/cmake/CheckLayer.cmake" >"$work/out" 2>&1
}

for layer in support data prefs model gis render gui; do
  check "$layer" || { fail "the tree as it is fails the $layer check"; cat "$work/out" >&2; }
done

# file of the layer, the line added to it, the layer whose check must fail
while IFS='|' read -r file line layer; do
  [ -n "$file" ] || continue
  cp "$tree/$file" "$work/original"
  printf '%s\n' "$line" >>"$tree/$file"
  if check "$layer"; then
    fail "$file with '$line' passed the $layer check"
  elif ! grep -qF "$file: $line" "$work/out"; then
    fail "the $layer check did not name '$file: $line'"
    cat "$work/out" >&2
  fi
  cp "$work/original" "$tree/$file"
done <<'CASES'
model/GridData.h|#include "render/Painter.h"|model
data/Query.h|#include "model/GridData.h"|data
render/Painter.h|#include "app/MainWindow.h"|render
support/Log.h|#include "data/Query.h"|support
prefs/Preferences.h|#include <wx/colour.h>|prefs
model/GridData.h|  #  include "tests/common/TempDir.h"|model
CASES

# A window that lives outside app/ is the GUI's: including it from its folder's layer fails.
cp "$tree/render/Painter.h" "$work/original"
printf '#include "prefs/PrefsWindow.h"\n' >>"$tree/render/Painter.h"
check render && fail "render/ including the preferences window passed"
cp "$work/original" "$tree/render/Painter.h"

for program in model_tests data_tests gis_tests quillfen-export quillfen-import; do
  [ -x "$bin/bin/$program" ] || continue
  if ldd "$bin/bin/$program" | grep -q 'libwx_gtk'; then
    fail "$program loads a GUI part of wxWidgets"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "layer check: all cases as expected"
