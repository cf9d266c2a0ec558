#!/bin/bash
# Verdicts on calls: a call inside an expression is a fresh value made
# just before its use, && || ?: call their right operands only when they
# are evaluated, a return without a constraint gives the left side a fresh
# value, && and || have the value 0 or 1, procedures with code and no
# abstraction entry are inlined, and a cyclic call graph names the
# procedure to abstract. Each program comes
# as a pair, with and without the bug.
#   calls.sh BUILD_DIR FIXTURE_DIR
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
status=0

fail() { echo "$1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }

# zorva ARGS...: output in $out, status in $rc.
zorva() {
  out=$(env ZORVAROOT="$build/root" timeout 300 "$build/zorva" "$@" 2>&1)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
lacks() { if printf '%s\n' "$out" | grep -qF -- "$1"; then fail "unexpected: $1"; fi; }

# verdict WANT WHAT: WANT is "holds" or "fails".
verdict() {
  [ "$rc" = 0 ] || fail "status $rc for $2"
  if [ "$1" = holds ]; then
    has "conformance relation exists !!"
    has "abstraction main_abs is valid ..."
    lacks "does not exist"
  else
    has "conformance relation does not exist !!"
    has "abstraction main_abs is invalid ..."
    lacks "relation exists"
  fi
}

# program|runs|verdict; a run is sim:SPEC (simulation) or reach:SPEC.
# Error reachability takes err.spec both ways; the lock programs take
# lock.spec for simulation and reach.spec for reachability.
lock="sim:lock.spec reach:reach.spec"
errs="sim:err.spec reach:err.spec"
while IFS='|' read -r prog runs want; do
  eval "runs=\"$runs\""
  for run in $runs; do
    mode=; [ "${run%%:*}" = reach ] && mode=--reach
    zorva $mode --cegar --abstraction main_abs "$prog.pp" "${run#*:}"
    verdict "$want" "$prog $run"
  done
done <<'CASES'
nd_twice_bad|$errs|fails
nd_twice_ok|$errs|holds
nd_again_bad|$errs|fails
nd_again_ok|$errs|holds
nd_loop_bad|$errs|fails
nd_loop_ok|$errs|holds
nd_do_bad|$errs|fails
nd_do_ok|$errs|holds
and_value_ok|$errs|holds
or_value_bad|$errs|fails
code_lock_bad|$lock|fails
code_unlock_ok|$lock|holds
and_right_bad|$lock|fails
and_right_ok|$lock|holds
or_right_bad|$lock|fails
or_right_ok|$lock|holds
quest_bad|$lock|fails
quest_ok|$lock|holds
ptr_param_bad|$lock|fails
ptr_param_ok|$lock|holds
ptr_nd_bad|$lock|fails
ptr_nd_ok|$lock|holds
value_bad|$lock|fails
value_ok|$lock|holds
fptr_bad|sim:fptr.spec|fails
fptr_ok|sim:fptr.spec|holds
lib_value_bad|$lock|fails
lib_value_ok|$lock|holds
empty_ret_bad|$lock|fails
empty_ret_ok|$lock|holds
CASES

# Other check kinds and options give the same verdicts.
while IFS='|' read -r opts prog spec want; do
  zorva $opts --cegar --abstraction main_abs "$prog.pp" "$spec"
  verdict "$want" "$prog $opts"
done <<'CASES'
--trace|nd_again_bad|err.spec|fails
--trace|nd_again_ok|err.spec|holds
--trace|code_lock_bad|lock.spec|fails
--trace|code_unlock_ok|lock.spec|holds
--silentTrans|empty_ret_bad|lock.spec|fails
--silentTrans|empty_ret_ok|lock.spec|holds
--reach --ltsAbs|nd_twice_bad|err.spec|fails
--reach --ltsAbs|nd_twice_ok|err.spec|holds
--reach --pointers|nd_again_bad|err.spec|fails
--reach --pointers|nd_again_ok|err.spec|holds
CASES

# Straight-line programs need no refinement: the first abstraction decides.
for run in "code_lock_bad|fails" "code_unlock_ok|holds"; do
  zorva --abstraction main_abs "${run%%|*}.pp" lock.spec
  verdict "${run##*|}" "${run%%|*} without --cegar"
done

# A cycle through f and g: fatal, naming the procedure to abstract; with
# an abstraction entry for g the cycle is gone.
zorva --abstraction main_abs cyclic.pp lock.spec
[ "$rc" = 1 ] || fail "status $rc for the cyclic call graph"
has "call-graph is cyclic ..."
has "HINT: procedure f calls itself through g; give it an abstraction entry and name it in no inline entry"
lacks "relation"
zorva --abstraction main_abs cyclic.pp cyclic.spec
verdict holds "cyclic.pp with g abstracted"

exit $status
