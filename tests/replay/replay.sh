#!/bin/bash
# Every "conformance relation does not exist" must come with a real
# counterexample: the fixture, compiled against stubs of its abstracted
# procedures, has an input whose trace starts with the counterexample's
# actions, and the specification rejects that trace within them (or at the
# return of main when they are the whole trace).
#   replay.sh BUILD_DIR FIXTURE_DIR CASES
# CASES lines: fixture.pp|spec file|params (0-2)|check (simul, reach, dlock,
# live)|zorva options (--abstraction main_abs unless they name one)
# Specifications are walked from tables NAME.walk next to this script:
# "state action next" lines, the first state initial; a missing move
# rejects under simul, the state ERROR rejects under reach; under dlock
# the system is stuck when the action after the counterexample's has no
# move. Under live (G (lock => F unlock)) the trace has a lock without a
# later unlock.
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
cases=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/replay.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
cc=${CC:-cc}
$cc -c -o stubs.o "$here/stubs.c" && $cc -c -o driver.o "$here/driver.c" || exit 1
status=0
verdicts=0

# walk TABLE CHECK ACTIONS...: the number of actions accepted before the
# rejection, or "none" when the walk never rejects.
walk() {
  local table=$1 check=$2; shift 2
  local state n=0 a next
  state=$(head -n1 "$table" | cut -d' ' -f1)
  for a in "$@"; do
    next=$(awk -v s="$state" -v a="$a" '$1 == s && $2 == a { print $3; exit }' "$table")
    if [ -z "$next" ]; then
      if [ "$check" != reach ]; then echo $n; return; fi
      next=$state
    fi
    n=$((n + 1)); state=$next
    if [ "$check" = reach ] && [ "$state" = ERROR ]; then echo $n; return; fi
  done
  echo none
}

while IFS='|' read -r pp spec params check opts; do
  [ -z "$pp" ] && continue
  name=${pp%.pp}
  abs="--abstraction main_abs"
  case " $opts " in *" --abstraction "*) abs="" ;; esac
  out=$(env ZORVAROOT="$build/root" timeout 120 "$build/zorva" $opts --ceShowAct --ceFile cex.txt \
        $abs "$pp" "$spec" 2>&1 </dev/null)
  printf '%s\n' "$out" | grep -qx 'conformance relation does not exist !!' || continue
  verdicts=$((verdicts + 1))
  # The counterexample's actions of the abstracted procedures.
  mapfile -t ce < <(grep -E '^(lock|unlock|block|assertion_failure|return.*)$' cex.txt | sed 's/^return.*/return/')
  cp "$pp" "$name.c"
  if ! $cc -w -Dmain=fixture_main -c -o "$name.o" "$name.c" || ! $cc -o "$name" "$name.o" stubs.o driver.o; then
    echo "$pp: does not compile"; status=1; continue
  fi
  inputs=("")
  [ "$params" -ge 1 ] && inputs=(-2 -1 0 1 2)
  [ "$params" -ge 2 ] && { inputs=(); for a in -2 -1 0 1 2; do for b in -2 -1 0 1 2; do inputs+=("$a $b"); done; done; }
  replayed=""
  for in in "${inputs[@]}"; do
    mapfile -t trace < <(timeout 10 "./$name" $in </dev/null)
    # The counterexample must be a prefix of the trace.
    [ "${#ce[@]}" -le "${#trace[@]}" ] || continue
    prefix=1
    for i in "${!ce[@]}"; do [ "${ce[$i]}" = "${trace[$i]}" ] || prefix=""; done
    [ -n "$prefix" ] || continue
    if [ "$check" = live ]; then
      pending=""
      for a in "${trace[@]}"; do
        [ "$a" = lock ] && pending=1
        [ "$a" = unlock ] && pending=""
      done
      [ -n "$pending" ] && { replayed=1; break; }
      continue
    fi
    r=$(walk "$here/${spec%.spec}.walk" "$check" "${trace[@]}")
    [ "$r" = none ] && continue
    # Under simul the rejected action is the r-th (from 0), under reach
    # the r-th action enters ERROR: either must lie within the prefix.
    # Under dlock the r-th action is the first that cannot follow.
    if { [ "$check" = simul ] && [ "$r" -lt "${#ce[@]}" ]; } ||
       { [ "$check" != simul ] && [ "$r" -le "${#ce[@]}" ]; }; then
      replayed=1; break
    fi
  done
  if [ -z "$replayed" ]; then
    echo "$pp $spec $opts: \"does not exist\" without an input that replays: ${ce[*]}"
    status=1
  fi
done < "$cases"
echo "replayed verdicts: $verdicts"
exit $status
