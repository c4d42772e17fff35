#!/usr/bin/env bash
# Runs a test program for ctest: each case in a fresh working directory of its own (the
# programs write console.log, error.log and run.log there, and some tests read them back),
# with a HOME of its own, and for programs that draw on an X server of its own, so that
# cases sending real input or taking screenshots can run side by side.
#
# Usage: run-case.sh [--gui] --workroot=DIR [--env=NAME=VALUE...] PROGRAM [ARGS...]
# Listing the cases (--gtest_list_tests) runs the program directly, without a display.
set -uo pipefail

gui=0
root=.
while [ $# -gt 0 ]; do
  case $1 in
    --gui) gui=1; shift ;;
    --workroot=*) root=${1#--workroot=}; shift ;;
    --env=*) setting=${1#--env=}; export "${setting%%=*}=${setting#*=}"; shift ;;
    *) break ;;
  esac
done
program=$1
shift

name=all
for arg in "$@"; do
  case $arg in
    --gtest_list_tests) exec "$program" "$@" ;;
    --gtest_filter=*) name=${arg#--gtest_filter=} ;;
  esac
done

# Case names of parameterised tests hold slashes; the folder name must not.
dir="$root/$(printf '%s' "$name" | tr -c 'A-Za-z0-9_.=-' '_')"
rm -rf "$dir"
mkdir -p "$dir/home"
cd "$dir" || exit 1
export HOME="$dir/home"
unset XDG_CONFIG_HOME

server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if [ "$gui" = 1 ] && [ -z "${QF_TEST_SHARED_DISPLAY:-}" ]; then
  # The server picks a free display itself and writes its number once it accepts clients;
  # choosing a number here instead would race with the other cases starting at once.
  number_file="$dir/xvfb-display"
  : >"$number_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" 2>"$dir/xvfb.log" &
  server=$!
  for _ in $(seq 1 600); do
    if grep -q '^[0-9]' "$number_file" 2>/dev/null; then break; fi
    if ! kill -0 "$server" 2>/dev/null; then break; fi
    sleep 0.05
  done
  number=$(head -n1 "$number_file" | tr -dc '0-9')
  if [ -z "$number" ]; then
    echo "run-case.sh: Xvfb did not start; its log:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$number"
fi

"$program" "$@" &
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM
trap 'kill "$child" 2>/dev/null; exit 130' INT
wait "$child"
exit $?
