#!/bin/bash
# The examples of the README: each command ends with the verdict the
# README gives for it.
#   readme.sh BUILD_DIR EXAMPLES_DIR
set -u
build=$(cd "$1" && pwd)
examples=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# verdict VERDICT ARGS...: zorva ARGS... in a copy of the examples ends
# with "abstraction NAME is VERDICT ..." and status 0.
verdict() {
  local want=$1; shift
  rm -rf "$work/run" && cp -r "$examples" "$work/run" || exit 1
  out=$(cd "$work/run" && env ZORVAROOT="$build/root" timeout 300 "$build/zorva" "$@" 2>&1 </dev/null)
  rc=$?
  local name=""
  while [ $# -gt 0 ]; do [ "$1" = --abstraction ] && name=$2; shift; done
  if [ "$rc" != 0 ] || ! printf '%s\n' "$out" | grep -qxF "abstraction $name is $want ..."; then
    echo "expected $name $want, status 0; got status $rc:"
    printf '%s\n' "$out" | tail -5 | sed 's/^/  | /'
    status=1
  fi
}

verdict valid --abstraction main_abs lock.pp lock.spec
verdict valid --abstraction simple_abs simple.pp simple.spec
verdict undecided --abstraction main_abs flag.pp flag.spec
verdict valid --cegar --abstraction main_abs flag.pp flag.spec
verdict valid --abstraction main_abs flag.pp flag.spec seed.spec
verdict invalid --cegar --abstraction main_abs twice.pp flag.spec
verdict valid --reach --cegar --abstraction safe_abs flag.pp flag.spec
verdict invalid --reach --cegar --abstraction safe_abs twice.pp flag.spec
verdict valid --trace --cegar --abstraction main_abs flag.pp flag.spec
verdict invalid --trace --cegar --abstraction main_abs twice.pp flag.spec
verdict valid --ltl --cegar --abstraction live_abs flag.pp flag.spec
verdict invalid --ltl --cegar --abstraction live_abs miss.pp flag.spec
verdict valid --ltl --cegar --abstraction flag_abs flag.pp flag.spec
verdict valid --seaw --abstraction ev_abs twice.pp flag.spec
verdict undecided --seaw --abstraction ev_abs miss.pp flag.spec
verdict invalid --deadlock --cegar --abstraction any_abs wait.pp wait.spec
verdict valid --deadlock --cegar --abstraction neg_abs wait.pp wait.spec
verdict invalid --cegar --abstraction any_abs start.pp start.spec
verdict valid --cegar --abstraction zero_abs start.pp start.spec
verdict valid --cegar --abstraction main_abs pair.pp pair.spec
verdict valid --cegar --abstraction main_abs try.pp try.spec
verdict valid --abstraction main_abs set.pp set.spec

# The counterexample file of an invalid run lists its actions.
verdict invalid --cegar --ceShowAct --abstraction main_abs twice.pp flag.spec
[ "$(grep -v epsilon "$work/run/ce.out" 2>/dev/null | tr '\n' ' ')" = "lock unlock unlock " ] ||
  { echo "ce.out: $(cat "$work/run/ce.out" 2>/dev/null)"; status=1; }

# Learning, in the folder of its fixed file names.
examples=$examples/learn verdict valid --learn --abstraction learn_abs learn.spec _M.spec _M.c.pp

# Trace containment through the LTSA peer.
rm -rf "$work/run" && cp -r "$2" "$work/run"
out=$(cd "$work/run" && env ZORVAROOT="$build/root" timeout 120 "$build/ltsa-peer" -- "$build/zorva" \
  --trace --ltsa --abstraction main_abs lock.pp lock.spec 2>&1 </dev/null)
printf '%s\n' "$out" | grep -qxF "abstraction main_abs is valid ..." || { echo "peer: $out" | tail -5; status=1; }
out=$(cd "$work/run" && env ZORVAROOT="$build/root" timeout 120 "$build/ltsa-peer" -- "$build/zorva" \
  --trace --ltsa --abstraction main_abs twice.pp flag.spec 2>&1 </dev/null)
printf '%s\n' "$out" | grep -qxF "abstraction main_abs is invalid ..." || { echo "peer: $out" | tail -5; status=1; }

exit $status
