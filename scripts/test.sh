#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: once plain and
# once under AddressSanitizer + UndefinedBehaviorSanitizer, then the model and main-window
# tests under ThreadSanitizer, then the fuzz targets for a fixed number of inputs. ctest
# runs one entry per test case, QF_TEST_JOBS (the number of processors by default) at a
# time; each drawing case starts an X server of its own (tests/common/run-case.sh), so no
# display is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=${QF_TEST_JOBS:-$(nproc)}

# Every entry has a timeout of its own (tests/CMakeLists.txt); the one here only catches an
# entry that has none.
run_suite() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -j"$jobs" --timeout 1200 --output-on-failure "$@"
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

echo "== build (ThreadSanitizer: the model and main-window tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQF_TSAN=ON -DQF_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target model_tests app_tests
echo "== tests (ThreadSanitizer)"
# The suppressions (tests/<layer>/tsan.supp) name races inside uninstrumented system libraries.
run_suite build-tsan -L '^(model_tests|app_tests)$'

echo "== fuzz (short, fixed runs)"
bash scripts/fuzz.sh
