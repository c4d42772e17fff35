#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: once plain and
# once under AddressSanitizer + UndefinedBehaviorSanitizer, then the fuzz targets for a
# fixed number of inputs. Tests that draw need an X display; without one the suite runs
# under xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

run_suite() {
  local dir=$1
  if [ -n "${DISPLAY:-}" ]; then
    ctest --test-dir "$dir" --output-on-failure
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure
  fi
}

echo "== build (plain)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests (plain)"
run_suite build
echo "== package (cmake --install and cpack -G DEB, checked)"
bash scripts/package.sh build

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=ON -DQF_BUILD_BENCH=OFF
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
# The GUI toolkit keeps allocations until exit; leak reports would only show its own.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan

echo "== fuzz (short, fixed runs)"
bash scripts/fuzz.sh
