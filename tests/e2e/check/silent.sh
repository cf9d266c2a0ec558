#!/bin/bash
# Silent cycles in checks over infinite runs (--ltl, --seaw): a run that
# stays in a cycle of steps the formula cannot see is kept, and with X in
# the formula every step counts. Each program is one of a pair, with and
# without the fault, and every verdict is known.
#   silent.sh BUILD_DIR FIXTURE_DIR
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
status=0

label=
fail() { echo "${label:+$label: }$1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }

# zorva ARGS...: output in $out, status in $rc.
zorva() {
  rm -f ce.out
  out=$(env ZORVAROOT="$build/root" timeout 120 "$build/zorva" "$@" 2>&1)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
lacks() { if printf '%s\n' "$out" | grep -qF -- "$1"; then fail "unexpected: $1"; fi; }
verdict() {
  local abs=$1 want=$2
  [ "$rc" = 0 ] || fail "status $rc"
  case $want in
    valid) has "conformance relation exists !!"; has "abstraction $abs is valid ..." ;;
    invalid) has "conformance relation does not exist !!"; has "abstraction $abs is invalid ..." ;;
    undecided)
      has "abstraction $abs is undecided ..."
      lacks "conformance relation does not exist"
      lacks "conformance relation exists"
      ;;
  esac
}

# Programs (main's loop body):
#   stay   x = 1; tick(); if (i == 1) { x = 0; } tick();   i stays 0: x stays 1
#   reset  the same with i == 0: x is 0 again in every round
#   idle   if (n > 0) { tick(); } i = i + 1;                 never ticks for n <= 0
#   ticks  tick(); i = i + 1;
# Formulas of silent.spec, tick abstracted by tick -> return:
#   live_abs  G ([x == 1] => F [x == 0])    resp_aw  <A>G ($1 => F $2) on the same
#   inf_abs   G F tick                      inf_aw   <A>G F {tick}
#   twice_abs G (tick => X tick)            twice_aw <A>G ($1 => X $1) on {tick}
#   apart_abs G (tick => X ! tick)          apart_aw <A>G ($1 => X [! $1]) on {tick}
# After tick comes its return step, so under X no tick directly follows
# another. A failed --seaw check cannot be tested against the program, so
# it ends undecided; --seaw has no refinement, and its first abstraction
# does not know i, so reset.pp is undecided there too. Without --cegar
# the counterexample of reset.pp is spurious and the run undecided.
cases=(
  "stay    live_abs  --ltl  -       invalid"
  "stay    live_abs  --ltl  --cegar invalid"
  "reset   live_abs  --ltl  -       undecided"
  "reset   live_abs  --ltl  --cegar valid"
  "idle    inf_abs   --ltl  -       invalid"
  "idle    inf_abs   --ltl  --cegar invalid"
  "ticks   inf_abs   --ltl  -       valid"
  "ticks   inf_abs   --ltl  --cegar valid"
  "stay    resp_aw   --seaw -       undecided"
  "reset   resp_aw   --seaw -       undecided"
  "idle    inf_aw    --seaw -       undecided"
  "ticks   inf_aw    --seaw -       valid"
  "ticks   twice_abs --ltl  -       invalid"
  "ticks   twice_abs --ltl  --cegar invalid"
  "ticks   twice_aw  --seaw -       undecided"
  "ticks   apart_abs --ltl  -       valid"
  "ticks   apart_abs --ltl  --cegar valid"
  "ticks   apart_aw  --seaw -       valid"
)
for c in "${cases[@]}"; do
  read -r prog abs mode cegar want <<<"$c"
  [ "$cegar" = - ] && cegar=
  # The same verdict with the elimination off.
  for silent in "" --silentTrans; do
    label="$prog $abs $mode $cegar $silent"
    zorva $mode $cegar $silent --abstraction "$abs" "$prog.pp" silent.spec
    verdict "$abs" "$want"
  done
done
label=

# The lasso of stay.pp goes round the silent cycle: x = 1 and the false
# branch on i, shown for the stem and twice for the loop.
zorva --ltl --cegar --abstraction live_abs stay.pp silent.spec
verdict live_abs invalid
n=$(printf '%s\n' "$out" | grep -cxF 'branch ( P0::i == 1 ) : FALSE')
[ "$n" -ge 2 ] || fail "the loop of the lasso is not shown ($n false branches)"

exit $status
