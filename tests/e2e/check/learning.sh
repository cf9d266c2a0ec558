#!/bin/bash
# Assumption learning with real child runs of the checker, on two systems
# whose answers are worked out by hand.
#   learning.sh BUILD_DIR FIXTURE_DIR
#
# Both systems share the component M (main_M): it repeats a step that is
# open or read, whichever its environment offers. The property Prop says
# that nothing is read before the first open. The environment is
# read_msg_queue, ipc_queue and critical_section; the last two offer open
# and read at every step, so read_msg_queue decides the order:
#   good: open, then read for ever;
#   bad:  read, then open, then read for ever.
#
# Learning, the same for both: the alphabet is {open, read}, so the table
# asks for open (accepted), read (rejected), then, once open is promoted,
# open open and open read (both accepted). The candidate has two states:
# the initial one with open into the second, which does open and read into
# itself (read from the initial state leads back to it and is left out).
# M with it satisfies Prop, so the candidate stands. Against it, the good
# environment passes; the bad one fails on read, and read alone makes M
# violate Prop, so that counterexample is real.
#
# Two more systems need a column that tells the initial state from the
# rejecting sink. M does a or b at every step and the environment repeats
# a b; the property is
#   cycle:    the prefixes of (a b)*, which the environment keeps;
#   conflict: b a* b*, which the environment breaks with its first a.
# The first candidate admits a b b (cycle) or b b a (conflict), which Prop
# rejects. The learned candidate then has four states: the initial one,
# two accepting ones and the sink, which the written process never enters.
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

fail() { echo "$sys: $1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }

# zorva ARGS...: output in $out, status in $rc.
zorva() {
  rm -f ce.out
  out=$(env ZORVAROOT="$build/root" timeout 300 "$build/zorva" "$@" 2>&1)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
lacks() { if printf '%s\n' "$out" | grep -qF -- "$1"; then fail "unexpected: $1"; fi; }
clean() {
  [ "$rc" = 0 ] || fail "status $rc"
  lacks "received signal"
  lacks "ERROR"
  lacks "error in learnCE"
}

env_files="read_msg_queue.c.pp ipc_queue.c.pp critical_section.c.pp
  read_msg_queue.spec ipc_queue.spec critical_section.spec"

for sys in good bad; do
  mkdir "$work/$sys"
  cd "$work/$sys" || exit 1
  cp "$fixtures/$sys"/* .

  zorva --learn --abstraction learn_abs learn.spec _M.spec _M.c.pp
  clean
  has "toLearn aut is"
  has "ce is EPSILON. Learning finished."
  # The membership questions of the table, and no others.
  asked=$(printf '%s\n' "$out" | sed -n 's/^checking path \(.*\)for containment in UnknownFA$/\1/p' |
    sort | tr '\n' '|')
  [ "$asked" = "open|open open|open read|read|" ] || fail "membership questions: $asked"
  # The first candidate passes: no learning from a counterexample.
  lacks "***learning from ce="
  [ "$(printf '%s\n' "$out" | grep -cxF "writing DFA _A to zorva files")" = 1 ] ||
    fail "candidates written more than once"
  has "Finished learning Assumptions"
  if [ "$sys" = good ]; then
    has "New component is substitutable. Compositional verification over."
    has "abstraction learn_abs is valid ..."
    lacks "checking if ["
    lacks "counterexample ["
  else
    has "checking if [read] is correct"
    has "counterexample [read] found"
    has "abstraction learn_abs is invalid ..."
    lacks "substitutable"
  fi

  # The last candidate: two state definitions, the initial one with open
  # into the other, which loops on open and read.
  spec=$(cat _A.spec)
  [ "$(grep -cE '^T[0-9]+ = \(' _A.spec)" = 2 ] || { out=$spec; fail "_A.spec: not two states"; }
  grep -qE '^(T[0-9]+) = \(open -> \1 \| read -> \1 \)\.$' _A.spec ||
    { out=$spec; fail "_A.spec: no state looping on open and read"; }

  # The whole system checked directly, with the children's options and
  # M's own files where the assumption was: the same verdict.
  zorva --abstraction abs0 --trace whole.spec _M.spec _M.c.pp $env_files --ceShowAct --dataComm
  clean
  if [ "$sys" = good ]; then
    has "abstraction abs0 is valid ..."
    [ "$(cat ce.out 2>/dev/null)" = 1 ] || fail "ce.out does not hold 1"
  else
    has "abstraction abs0 is invalid ..."
    grep -qx read ce.out 2>/dev/null || fail "ce.out does not list read"
  fi
done

for sys in cycle conflict; do
  mkdir "$work/$sys"
  cd "$work/$sys" || exit 1
  cp "$fixtures/$sys"/* .

  zorva --learn --abstraction learn_abs learn.spec _M.spec _M.c.pp
  clean
  lacks "Assertion"
  has "Finished learning Assumptions"
  learned=$(printf '%s\n' "$out" | sed -n 's/^\*\*\*learning from ce=\$\(.*\)\$$/\1/p' | tr '\n' '|')
  if [ "$sys" = cycle ]; then
    [ "$learned" = "a b b|" ] || fail "learned from: $learned"
    has "New component is substitutable. Compositional verification over."
    has "abstraction learn_abs is valid ..."
    lacks "counterexample ["
    # initial T7, after a T1, after a b T3, sink T5
    want='Do_A = (a -> T1 ).
T1 = (b -> T3 ).
T3 = (a -> T1 ).
T5 = (return {} -> STOP ).
T7 = (a -> T1 ).'
  else
    [ "$learned" = "b b a|" ] || fail "learned from: $learned"
    has "checking if [a] is correct"
    has "counterexample [a] found"
    has "abstraction learn_abs is invalid ..."
    lacks "substitutable"
    # initial T7, after b a* T1, after b a* b+ T3, sink T5
    want='Do_A = (b -> T1 ).
T1 = (a -> T1 | b -> T3 ).
T3 = (b -> T3 ).
T5 = (return {} -> STOP ).
T7 = (b -> T1 ).'
  fi
  spec=$(cat _A.spec)
  [ "$(tail -n +4 _A.spec)" = "$want" ] || { out=$spec; fail "_A.spec differs"; }

  zorva --abstraction abs0 --trace whole.spec _M.spec _M.c.pp $env_files --ceShowAct --dataComm
  clean
  if [ "$sys" = cycle ]; then
    has "abstraction abs0 is valid ..."
  else
    has "abstraction abs0 is invalid ..."
    grep -qx a ce.out 2>/dev/null || fail "ce.out does not list a"
  fi
done

exit $status
