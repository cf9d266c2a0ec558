#!/bin/bash
# Verdicts through the binary on the lock fixtures: a conforming program
# holds under simulation, reachability and trace containment; a violating
# one is invalid and a spuriously failing one undecided; numbered
# assertion checks; refused options and check kinds.
#   verdicts.sh BUILD_DIR FIXTURE_DIR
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
  rm -f ce.out
  out=$(env ZORVAROOT="$build/root" timeout 120 "$build/zorva" "$@" 2>&1)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
lacks() { if printf '%s\n' "$out" | grep -qF -- "$1"; then fail "unexpected: $1"; fi; }

# The lines of a holding simulation check, in this order.
zorva --abstraction main_abs ok.pp lock.spec
[ "$rc" = 0 ] || fail "status $rc"
want='^starting iteration number 1 \.\.\.$
^implementation machine extracted in [0-9.]+ milliseconds \.\.\.$
^global states : \( ([0-9]+) \) = [0-9]+$
^SAT manager created \.\.\.$
^number of reachable implementation states : [0-9]+$
^number of HORNSAT variables = [0-9]+ \.\.\.$
^0 constraint clauses removed \.\.\.$
^[0-9]+ constraint clauses added \.\.\.$
^simulation checked in [0-9.]+ milliseconds \.\.\.$
^conformance relation exists !!$
^abstraction main_abs is valid \.\.\.$'
rest=$out
while IFS= read -r pat; do
  line=$(printf '%s\n' "$rest" | grep -nE -- "$pat" | head -n1 | cut -d: -f1)
  if [ -z "$line" ]; then fail "missing in order: $pat"; break; fi
  rest=$(printf '%s\n' "$rest" | tail -n +"$((line + 1))")
done <<< "$want"
[ "$(od -An -c ce.out 2>/dev/null | tr -d ' \n')" = 1 ] || fail "ce.out does not hold exactly 1"

zorva --reach --abstraction main_abs ok.pp reach.spec
has "reachability checked in $(printf '%s\n' "$out" | sed -n 's/^reachability checked in \(.*\)$/\1/p')"
has "conformance relation exists !!"
has "abstraction main_abs is valid ..."
zorva --trace --abstraction main_abs ok.pp lock.spec
has "conformance relation exists !!"
has "abstraction main_abs is valid ..."

# The counterexample is checked, with and without refinement: bad.pp
# violates both specifications, spur.pp only looks as if; without
# refinement nothing rules its path out.
for f in bad spur; do
  for run in "lock.spec" "--reach reach.spec" "--cegar lock.spec" "--cegar --reach reach.spec"; do
    set -- $run
    spec=${!#}
    opts=("${@:1:$#-1}")
    zorva "${opts[@]}" --abstraction main_abs "$f.pp" "$spec"
    [ "$rc" = 0 ] || fail "status $rc for $f $run"
    if [ "$f" = bad ]; then
      has "conformance relation does not exist !!"
      has "abstraction main_abs is invalid ..."
    elif [ "${opts[0]:-}" = --cegar ]; then
      # Refinement finds the predicate that rules the path out.
      has "abstraction main_abs is valid ..."
    else
      has "abstraction main_abs is undecided ..."
      lacks "does not exist"
      lacks "is invalid"
      [ -e ce.out ] && fail "ce.out left for $f $run"
    fi
  done
done

# Two numbered assertion checks: the first fails, the second holds.
printf 'void assert(int c); void main(void) { int x; x = 2; assert(x == 1); x = 1; assert(x == 1); }\n' > asrt.pp
printf 'Spec = ( return {} -> STOP ).\ncprog prog = main { abstract main_abs, { 1 }, Spec; }\n' > asrt.spec
zorva --assert --abstraction main_abs asrt.pp asrt.spec
[ "$rc" = 0 ] || fail "status $rc for --assert"
printf '%s\n' "$out" | grep -q '^assertion failure check #1 at ' || fail "no check #1"
printf '%s\n' "$out" | grep -q '^assertion failure check #2 at ' || fail "no check #2"
# x = 2 fails the first assertion for real; the whole run is invalid.
[ "$(printf '%s\n' "$out" | grep -cx 'conformance relation does not exist !!')" = 1 ] || fail "one violation"
has "abstraction main_abs is invalid ..."
lacks "is valid"

# Refused, with status 1 and nothing checked.
while IFS='|' read -r opt want; do
  zorva $opt --abstraction main_abs ok.pp lock.spec
  [ "$rc" = 1 ] || fail "status $rc for $opt"
  has "$want"
  lacks "checked in"
done <<'CASES'
--explicit|ERROR: --explicit is not supported: checks are decided by Horn clauses ...
--ltsa|ERROR: --ltsa cannot check simulation ...
--sato|ERROR: --sato is not supported: clauses go to the Horn solver ...
--grasp|ERROR: --grasp is not supported: clauses go to the Horn solver ...
--chaff|ERROR: --chaff is not supported: clauses go to the Horn solver ...
--preOpt|ERROR: --preOpt is not supported ...
--noReachImpl|ERROR: --noReachImpl is not supported ...
--seaw --cegar|ERROR: --cegar cannot be used with --seaw ...
--reach --ltsa|ERROR: --ltsa works only with --trace ...
--trace --ltsa --assert|ERROR: --ltsa cannot be used with --invalidPtr or --assert ...
--timeLimit 0|time limit exceeded ...
CASES

# LTSA misuse is refused before the prover starts.
for opt in "--reach --ltsa" "--trace --ltsa --assert"; do
  zorva $opt --abstraction main_abs ok.pp lock.spec
  lacks "Simplify process started"
done

# Reachability needs an ERROR state in the specification.
zorva --reach --abstraction main_abs ok.pp lock.spec
[ "$rc" = 1 ] || fail "status $rc without ERROR state"
has "ERROR: specification Spec has no ERROR state ..."

# Output redirected into a file of a result's name is kept: zorva.out
# belongs to zorva only under --ltsa, and no run removes its own output.
for f in zorva.out ce.out; do
  rm -f "$f"
  env ZORVAROOT="$build/root" timeout 120 "$build/zorva" --abstraction main_abs ok.pp lock.spec \
    > "$f" 2>&1
  out=$(cat "$f" 2>/dev/null)
  has "abstraction main_abs is valid ..."
done

exit $status
