#!/bin/bash
# Refinement by splitting abstract states on the lock fixtures: counterexamples
# refuted at the level of abstract states are refined in place, and the
# incremental check after a split reaches the verdict of the plain one.
#   splitting.sh BUILD_DIR FIXTURE_DIR
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
status=0

fail() { echo "$1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }
zorva() {
  out=$(env ZORVAROOT="$build/root" timeout 120 "$build/zorva" --timeLimit 60 "$@" 2>&1 </dev/null)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
lacks() { printf '%s\n' "$out" | grep -qF -- "$1" && fail "unexpected: $1"; }
# in_order PATTERN...: fixed texts found on lines in this order.
in_order() {
  local rest=$out p line
  for p in "$@"; do
    line=$(printf '%s\n' "$rest" | grep -nF -- "$p" | head -n1 | cut -d: -f1)
    if [ -z "$line" ]; then fail "missing in order: $p"; return; fi
    rest=$(printf '%s\n' "$rest" | tail -n +"$((line + 1))")
  done
}
verdict() { printf '%s\n' "$out" | grep -E '^conformance relation (exists|does not exist) !!$' | tail -n1; }

# A one-state abstraction of spur.pp: the first counterexample is refuted
# at the level of abstract states and state 0 is split in two; the next
# check runs on the refined system without a new extraction.
for mode in "" --noIncremental; do
  zorva --ltsAbs --reach --cegar $mode --verbose 2 --abstraction main_abs spur.pp reach.spec
  [ "$rc" = 0 ] || fail "status $rc with '$mode'"
  lacks "ERROR: "
  in_order "number of abstract implementation states = 1" \
    "2 abstract implementation states after lts refinement of component #0 ..." \
    "spurious counter-example detected !!" "abstraction refined !!" "starting iteration number 2 ..." \
    "global states : ( 2 ) = 2" "conformance relation exists !!" "abstraction main_abs is valid ..."
done
# Without the incremental check the first check after the split starts
# from scratch; with it, the clauses of the changed states are replaced.
zorva --ltsAbs --reach --cegar --verbose 2 --abstraction main_abs spur.pp reach.spec
in_order "2 abstract implementation states after lts refinement of component #0 ..." \
  "starting iteration number 2 ..." "constraint clauses removed ..."
printf '%s\n' "$out" | grep -A12 -F "starting iteration number 2 ..." | grep -qx "0 constraint clauses removed ..." &&
  fail "the incremental check after the split removed no clause"

# Known answers with state splitting, incremental and plain, with and
# without the precomputed transitions: NAME VERDICT.
while read -r name want; do
  [ -z "$name" ] && continue
  for mode in "" --noIncremental --noImplTrans "--noImplTrans --noIncremental"; do
    zorva --ltsAbs --reach --cegar $mode --verbose 2 --abstraction main_abs "$name.pp" reach.spec
    if [ "$rc" = 124 ]; then fail "$name '$mode' did not end"; continue; fi
    [ "$rc" = 0 ] || fail "$name '$mode': status $rc"
    has "abstraction main_abs is $want ..."
    printf '%s\n' "$out" | grep -q " abstract implementation states after lts refinement of component #0 ...$" ||
      fail "$name '$mode': no split"
  done
done <<'CASES'
spur valid
bad invalid
ok valid
spur2 valid
flag_ok valid
flag_bad invalid
loop_ok valid
loop_bad invalid
weaker valid
miss valid
CASES

# The incremental and the plain run agree on the verdict.
for name in spur bad spur2 flag_bad weaker; do
  zorva --ltsAbs --reach --cegar --abstraction main_abs "$name.pp" reach.spec
  a=$(verdict)
  zorva --ltsAbs --reach --cegar --noIncremental --abstraction main_abs "$name.pp" reach.spec
  b=$(verdict)
  [ -n "$a" ] && [ "$a" = "$b" ] || fail "$name: incremental '$a', plain '$b'"
done

# SE-LTL counterexamples are refined by splitting too.
zorva --ltl --ltsAbs --cegar --verbose 2 --abstraction live_abs lock_only.pp live.spec
in_order "abstract implementation states after lts refinement of component #0 ..." \
  "conformance relation does not exist !!"
zorva --ltl --ltsAbs --cegar --verbose 2 --abstraction live_abs ok.pp live.spec
in_order "abstract implementation states after lts refinement of component #0 ..." \
  "conformance relation exists !!"

exit $status
