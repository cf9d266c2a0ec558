#!/bin/bash
# The everyday fixtures mean what their names say when run as C: each
# terminating *_ok program, run many times with random arguments and
# library results, never breaks the lock discipline nor calls error(), and
# each *_bad program does in some run.
#   everyday_c.sh FIXTURE_DIR
set -u
fixtures=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
gcc -w -O1 -c "$fixtures/stubs.c" -o stubs.o || exit 1
for f in "$fixtures"/*_ok.pp "$fixtures"/*_bad.pp; do
  n=$(basename "$f" .pp)
  # live_* never terminate; fp_param_* take a pointer only the alias entry
  # bounds.
  case $n in live_*|fp_param_*) continue ;; esac
  if ! gcc -w -O0 -Dmain=prog_main -x c -c "$f" -o "$n.o" || ! gcc stubs.o "$n.o" -o "$n"; then
    echo "FAIL $n: does not compile"; status=1; continue
  fi
  got=$(timeout 60 "./$n")
  case $n in *_ok) want=none ;; *) want=violation ;; esac
  case $got in
    "$want"*) echo "PASS $n" ;;
    *) echo "FAIL $n: got ${got:-nothing} want $want"; status=1 ;;
  esac
done
exit $status
