#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [RUNS]
# Builds the libFuzzer targets of tests/fuzz in build-fuzz (clang, AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs each for a fixed number of inputs, starting from a
# copy of the seed corpus in tests/fuzz/corpus (new inputs go into the copy, never into
# the repository): fuzz_csv_import RUNS inputs (default 20000), fuzz_open_dataset a tenth
# as many, being slower per input. Fails on any crash, hang or broken check; the input that
# caused it is kept in build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20000}
case "$runs" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [RUNS]" >&2; exit 2 ;;
esac
build=$root/build-fuzz
findings=$build/findings

CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQF_FUZZ=ON -DQF_BUILD_BENCH=OFF

# Memory-backed when there is such a folder: every input writes and syncs a few files.
parent=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && parent=/dev/shm
work=$(mktemp -d "$parent/quillfen-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

# -detect_leaks=0: every closed connection leaves its fault record behind in the data layer,
# so every input looks like a leak and libFuzzer would run a leak check after each one,
# seven times the cost. A leak of unreachable memory is still reported when the target ends.
run_target() {
  local target=$1 corpus=$2 count=$3
  mkdir -p "$work/corpus-$corpus"
  cp "$root/tests/fuzz/corpus/$corpus/"* "$work/corpus-$corpus/"
  echo "$target: $count inputs"
  # From the work folder: the log files the data layer writes land there.
  if ! (cd "$work" && TMPDIR="$work" UBSAN_OPTIONS=print_stacktrace=1 \
          "$build/bin/$target" -runs="$count" -timeout=10 -detect_leaks=0 \
          -artifact_prefix="$findings/$target-" "$work/corpus-$corpus") >"$work/$target.log" 2>&1; then
    tail -n 80 "$work/$target.log" >&2
    echo "fuzz: $target failed; the input is in $findings/" >&2
    exit 1
  fi
  grep -a '^Done' "$work/$target.log" || true
}

run_target fuzz_csv_import csv "$runs"
run_target fuzz_open_dataset dataset $(( (runs + 9) / 10 ))
echo "fuzz checks passed"
