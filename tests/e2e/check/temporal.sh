#!/bin/bash
# Deadlock freedom, SE-LTL and SE-AW checks through the binary on the lock
# fixtures, with verdicts whose answers are known.
#   temporal.sh BUILD_DIR FIXTURE_DIR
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
hasRe() { printf '%s\n' "$out" | grep -qxE -- "$1" || fail "missing line like: $1"; }
lacks() { if printf '%s\n' "$out" | grep -qF -- "$1"; then fail "unexpected: $1"; fi; }
valid() { [ "$rc" = 0 ] || fail "status $rc"; has "conformance relation exists !!"; has "abstraction $1 is valid ..."; }
invalid() { [ "$rc" = 0 ] || fail "status $rc"; has "conformance relation does not exist !!"; has "abstraction $1 is invalid ..."; }
undecided() {
  [ "$rc" = 0 ] || fail "status $rc"
  has "abstraction $1 is undecided ..."
  lacks "conformance relation does not exist"
  lacks "conformance relation exists"
}

# Deadlock: wait() blocks for good, and dl_real.pp calls it for x > 0.
zorva --deadlock --cegar --abstraction main_abs dl_real.pp dl.spec
hasRe "number of reachable states = [0-9]+ \.\.\."
hasRe "Deadlock freedom checked in [0-9.]+ milliseconds \.\.\."
invalid main_abs
# dl_spur.pp never calls it; the first abstraction thinks it might.
zorva --deadlock --cegar --abstraction main_abs dl_spur.pp dl.spec
has "abstraction refined !!"
valid main_abs
zorva --deadlock --abstraction main_abs dl_spur.pp dl.spec
undecided main_abs
# With --ltsAbs a stuck state never shares an abstract state with one that
# moves.
for cegar in "" --cegar; do
  zorva --deadlock --ltsAbs $cegar --abstraction main_abs dl_real.pp dl.spec
  invalid main_abs
done
zorva --deadlock --ltsAbs --cegar --abstraction main_abs dl_spur.pp dl.spec
valid main_abs

# SE-LTL: G (lock => F unlock). ok.pp unlocks after every lock; miss.pp
# does not when x <= 0, and the lasso shows the stem, the loop and the
# loop again.
zorva --ltl --abstraction live_abs ok.pp live.spec
hasRe "LTL Formula checked in [0-9.]+ milliseconds \.\.\."
valid live_abs
[ "$(od -An -c ce.out 2>/dev/null | tr -d ' \n')" = 1 ] || fail "ce.out does not hold exactly 1"
zorva --ltl --cegar --abstraction live_abs miss.pp live.spec
invalid live_abs
has "branch ( P0::x > 0 ) : FALSE"
[ "$(printf '%s\n' "$out" | grep -cx 'final location')" -ge 3 ] || fail "lasso not shown with its loop twice"

# SE-AW: <A>F {unlock} holds for ok.pp; for miss.pp the failure cannot be
# checked, so the run is undecided.
zorva --seaw --abstraction main_abs ok.pp aw.spec
hasRe "number of reachable states = [0-9]+ \.\.\."
hasRe "SE-AW formula checked in [0-9.]+ milliseconds \.\.\."
valid main_abs
zorva --seaw --abstraction main_abs miss.pp aw.spec
undecided main_abs
[ -e ce.out ] && fail "ce.out left by an undecided run"
# Never (F unlock) reads its argument negatively: undecided whether the
# labelling says it fails (ok.pp) or holds (lock_only.pp).
for f in ok lock_only; do
  zorva --seaw --abstraction never_abs $f.pp aw.spec
  undecided never_abs
done
zorva --seaw --cegar --abstraction main_abs ok.pp aw.spec
[ "$rc" = 1 ] || fail "status $rc for --seaw --cegar"
has "ERROR: --cegar cannot be used with --seaw ..."
lacks "received signal"

exit $status
