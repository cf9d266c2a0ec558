#!/bin/bash
# Trace containment decided by an LTSA-speaking peer: the exchange, the
# verdicts, and protocol errors from scripted peers.
#   ltsa.sh BUILD_DIR FIXTURE_DIR
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
status=0

fail() { echo "$1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }

# peer PEER_OPTS... -- ZORVA_ARGS...: zorva under the peer; output in
# $out, status in $rc, the peer's log in log.txt.
peer() {
  local opts=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  rm -f log.txt zorva.out
  out=$(env ZORVAROOT="$build/root" timeout 60 "$build/ltsa-peer" --log log.txt --timeout 50 "${opts[@]}" \
        -- "$build/zorva" --trace --ltsa --abstraction main_abs "$@" 2>&1)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
logs() { grep -qF -- "$1" log.txt || fail "log lacks: $1"; }

peer -- ok.pp lock.spec
[ "$rc" = 0 ] || fail "status $rc"
for s in "property State_Spec = ( " "|| M1 = (INIT_1)." "|| P1 = (State_Spec)." "END_ZORVA_OUTPUT"; do logs "$s"; done
grep -qzF $'\n + {' log.txt || fail "log lacks the alphabet"
grep -q 'State_0x' log.txt && fail "a memory address names a state"
has "LTSA said ERROR state unreachable ..."
has "conformance relation exists !!"
has "abstraction main_abs is valid ..."

for cegar in "" --cegar; do
  peer -- $cegar bad.pp lock.spec
  [ "$rc" = 0 ] || fail "status $rc ($cegar)"
  has "read action unlock"
  has "done reading ce ..."
  has "conformance relation does not exist !!"
  logs "COUNTEREXAMPLE_VALID"
done
[ "$(cat zorva.out 2>/dev/null)" = VALID_CE ] || fail "zorva.out does not hold VALID_CE"

# Scripted answers: each is a protocol error, ending at once with status 1.
long=$(head -c 5000 /dev/zero | tr '\0' a)
while IFS='|' read -r answer want; do
  printf '%b' "$answer" > answer.txt
  start=$SECONDS
  peer --answer script:answer.txt --rounds 1 -- ok.pp lock.spec
  [ "$rc" = 1 ] || fail "status $rc for answer '$answer'"
  printf '%s\n' "$out" | grep -qF -- "$want" || fail "missing '$want' for answer '$answer'"
  [ $((SECONDS - start)) -le 20 ] || fail "answer '$answer' took too long"
done <<CASES
MAYBE\n|ERROR: LTSA protocol error:
\n|ERROR: LTSA protocol error:
LTSA_PROPERTY_DOES_NOT_HOLD\nact_5\n|ERROR: LTSA protocol error:
LTSA_PROPERTY_DOES_NOT_HOLD\n$long\nEND_COUNTEREXAMPLE\n|ERROR: LTSA protocol error:
LTSA_PROPERTY_DOES_NOT_HOLD\nact_0\nEND_COUNTEREXAMPLE\n|ERROR: LTSA protocol error:
LTSA_PROPERTY_DOES_NOT_HOLD\nact_40000\nEND_COUNTEREXAMPLE\n|ERROR: LTSA protocol error:
LTSA_PROPERTY_DOES_NOT_HOLD\nact_x\nEND_COUNTEREXAMPLE\n|ERROR: LTSA protocol error:
LTSA_PROPERTY_DOES_NOT_HOLD\nact_6\nact_6\nact_6\nEND_COUNTEREXAMPLE\n|ERROR: LTSA counterexample cannot be executed by the model ...
CASES
peer --answer close -- ok.pp lock.spec
[ "$rc" = 1 ] || fail "status $rc for a closed peer"
has "ERROR: LTSA protocol error: end of input before the verdict ..."

exit $status
