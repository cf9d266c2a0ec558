#!/bin/bash
# Counterexamples without refinement on the lock fixtures: shown per
# component, written to the counterexample file, and checked against the
# program: real ones end invalid, spurious ones undecided.
#   counterexamples.sh BUILD_DIR FIXTURE_DIR
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
status=0
stars='*******************************************'

fail() { echo "$1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }
zorva() {
  rm -f ce.out cex.txt
  out=$(env ZORVAROOT="$build/root" timeout 120 "$build/zorva" "$@" 2>&1 </dev/null)
  rc=$?
  [ "$rc" = 0 ] || fail "status $rc of zorva $*"
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
lacks() { if printf '%s\n' "$out" | grep -qF -- "$1"; then fail "unexpected: $1"; fi; }
# The printed path: a line of 43 stars opens and closes it.
framed() { [ "$(printf '%s\n' "$out" | grep -cxF -- "$stars")" -ge 2 ] || fail "no framed path"; }

zorva --abstraction main_abs bad.pp lock.spec
framed
has "conformance relation does not exist !!"
has "abstraction main_abs is invalid ..."

zorva --abstraction main_abs spur.pp lock.spec
framed
has "spurious counter-example detected !!"
has "abstraction main_abs is undecided ..."
lacks "does not exist"
[ -e ce.out ] && fail "an undecided run left ce.out"

zorva --checkCE --abstraction main_abs spur.pp lock.spec
has "NOTE: this is a spurious counterexample ..."
has "abstraction main_abs is undecided ..."
zorva --verbose 3 --checkCE --abstraction main_abs spur.pp lock.spec
printf '%s\n' "$out" | grep -qF "This is a spurious path ...." || fail "no spurious path line"

zorva --reach --checkCE --abstraction main_abs bad.pp reach.spec
has "NOTE: this is a valid counterexample ..."
has "conformance relation does not exist !!"

zorva --reach --ceShowAct --ceFile cex.txt --abstraction main_abs bad.pp reach.spec
has "############ unlock ############"
[ "$(grep -v epsilon cex.txt | tr '\n' ' ')" = "lock unlock unlock " ] ||
  fail "cex.txt: $(tr '\n' ' ' < cex.txt)"
zorva --reach --ceFile cex.txt --abstraction main_abs bad.pp reach.spec
[ -f cex.txt ] && [ ! -s cex.txt ] || fail "cex.txt should exist and be empty"
rm -f ce.out cex.txt
before=$(ls)
zorva --reach --ceShowAct --ceFile "" --abstraction main_abs bad.pp reach.spec
[ "$(ls)" = "$before" ] || fail "files written with an empty --ceFile: $(ls | tr '\n' ' ')"
has "conformance relation does not exist !!"

# The skipped y = 0 keeps the path spurious.
for opt in "" --silentTrans; do
  zorva $opt --abstraction main_abs silent.pp lock.spec
  has "spurious counter-example detected !!"
  lacks "does not exist"
done

exit $status
