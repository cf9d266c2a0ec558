#!/bin/bash
# The model cache on the lock fixtures: explored models are saved, the
# refiner's trial with the seed set of the failed iteration reads its
# model back, the verdict does not depend on the cache, and no cache file
# outlives the run.
#   cache.sh BUILD_DIR FIXTURE_DIR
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
  out=$(env ZORVAROOT="$build/root" timeout 300 "$build/zorva" --timeLimit 120 "$@" 2>&1 </dev/null)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
count() { printf '%s\n' "$out" | grep -cF -- "$1"; }
# in_order PATTERN...: fixed texts found on lines in this order.
in_order() {
  local rest=$out p line
  for p in "$@"; do
    line=$(printf '%s\n' "$rest" | grep -nF -- "$p" | head -n1 | cut -d: -f1)
    if [ -z "$line" ]; then fail "missing in order: $p"; return; fi
    rest=$(printf '%s\n' "$rest" | tail -n +"$((line + 1))")
  done
}
no_cache_files() {
  local left
  left=$(ls -A | grep -E '^(implstate|impltrans)-' )
  [ -z "$left" ] || fail "cache files left after $1: $left"
}

zorva --cegar --abstraction main_abs spur.pp lock.spec
[ "$rc" = 0 ] || fail "status $rc"
saved=$(count "model saved in ")
[ "$saved" -ge 2 ] || fail "model saved $saved times"
# Iteration 1 saves the model of the empty seed set; the refiner's first
# trial extracts that set again and reads it back; iteration 2 reads the
# set the refiner chose, which a trial saved.
in_order "starting iteration number 1 ..." "model saved in " "CE dag projections analysed ..." \
  "model loaded from file ..." "implementation states for control locations computed ..." \
  "model saved in " "Seeding with branch ( " "starting iteration number 2 ..." \
  "model loaded from file ..." "conformance relation exists !!"
has "abstraction main_abs is valid ..."
verdict=$(printf '%s\n' "$out" | grep -E '^(conformance relation|abstraction main_abs is)')
no_cache_files "--cegar"

zorva --cegar --noTransCache --abstraction main_abs spur.pp lock.spec
[ "$rc" = 0 ] || fail "status $rc with --noTransCache"
[ "$(count "model saved in ")" = 0 ] || fail "model saved with --noTransCache"
[ "$(count "model loaded from file")" = 0 ] || fail "model loaded with --noTransCache"
same=$(printf '%s\n' "$out" | grep -E '^(conformance relation|abstraction main_abs is)')
[ "$same" = "$verdict" ] || fail "verdict with --noTransCache: $same"
no_cache_files "--noTransCache"

# Every location is logged as it is written.
zorva --cegar --verbose 4 --abstraction main_abs spur.pp lock.spec
printf '%s\n' "$out" | grep -q '^backing up succs and actions for .* with predicates : ' ||
  fail "no location logged while saving"
no_cache_files "--verbose 4"

# A run that ends with a real counterexample removes its files too.
zorva --cegar --abstraction main_abs bad.pp lock.spec
has "conformance relation does not exist !!"
no_cache_files "a real counterexample"

# The model output of every iteration, and the drawing rendered with its
# dot file removed.
zorva --outputModels --modelFile m.fsp --drawPredAbsLTS --drawFile d.ps --cegar --abstraction main_abs \
  spur.pp lock.spec
grep -qxF "//Begin Model: Iteration #1, Component #0, Procedure name: main" m.fsp || fail "m.fsp lacks iteration 1"
grep -qF "//Begin Model: Iteration #2, " m.fsp || fail "m.fsp lacks iteration 2"
grep -qzE $'0x[0-9a-f]+\n####lock####\n0x[0-9a-f]+\n\n' m.fsp || fail "m.fsp lacks a lock transition block"
[ -s d.ps ] || fail "no drawing"
[ -e zorva.dot ] && fail "zorva.dot left"

ls -A | grep -q '\.tmp-' && fail "temporary files left: $(ls -A | grep '\.tmp-')"
exit $status
