#!/bin/bash
# Model extraction through the binary: state counts, the model file, the
# drawings, transition lines, useless locations and two components. Each
# run ends normally with a closing line.
#   models.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
fakebin=$(cd "$(dirname "$0")/../../fakebin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0

fail() { echo "$1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }

# zorva ARGS...: output in $out, status in $rc.
zorva() {
  out=$(env PATH="$fakebin:$PATH" ZORVAROOT="$build/root" timeout 120 "$build/zorva" "$@" 2>&1)
  rc=$?
  [ "$rc" = 0 ] || fail "status $rc of zorva $*"
  printf '%s\n' "$out" | grep -Eq '^abstraction abs1 is (valid|invalid|undecided) \.\.\.$' ||
    fail "no closing line: zorva $*"
}

# has TEXT: the output holds the line TEXT.
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
# count PATTERN FILE: lines of FILE matching the fixed text.
count() { grep -cF -- "$1" "$2"; }

printf 'void main() { int x; x = 1; }\n' > one.pp
printf 'Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n' > one.spec

# One assignment: initial, assigned and final state.
zorva --abstraction abs1 one.pp one.spec
has "number of abstract implementation states = 3"
has "global states : ( 3 ) = 3"
zorva --stat --abstraction abs1 one.pp one.spec
has "number of implementation states : 3"
has "Using 0 predicates:"

# The model is written before silent transitions are removed.
zorva --outputModels --abstraction abs1 one.pp one.spec
m=zorva.fsp
[ "$(count '//Begin Model: Iteration #1, Component #0, Procedure name: main' $m)" = 1 ] || fail "model begin line"
[ "$(count '//End Model: Iteration #1, Component #0, Procedure name: main' $m)" = 1 ] || fail "model end line"
[ "$(grep -c '^INIT$' $m)" = 1 ] || fail "INIT blocks"
[ "$(grep -A2 '^INIT$' $m | sed -n 2p)" = '####epsilon_0####' ] || fail "INIT action"
grep -A2 '^INIT$' $m | sed -n 3p | grep -qx '[0-9][0-9]*' || fail "INIT target"
# States are named by numbers that do not change from run to run.
grep -q '0x' $m && fail "a memory address in the model"
cp $m first.fsp
zorva --outputModels --abstraction abs1 one.pp one.spec
cmp -s first.fsp $m || fail "the model differs between two runs"
[ "$(grep -c '^####' $m)" = 3 ] || fail "transition blocks: $(grep -c '^####' $m) actions"
[ "$(grep -c '^####return { ! }####$' $m)" = 1 ] || fail "return block"
[ "$(grep -c '^####{P0::x = \[' $m)" = 1 ] || fail "assign block: $(grep '^####' $m | tr '\n' ' ')"

# The drawings of the abstraction, through the fake dot.
zorva --drawPredAbsLTS --drawInfPreds --abstraction abs1 one.pp one.spec
d=zorva.ps
[ "$(count 'subgraph cluster_inf_preds_main_0_1 {' $d)" = 1 ] || fail "inferred predicates cluster"
[ "$(count 'subgraph cluster_pred_abs_lts_main_0_1 {' $d)" = 1 ] || fail "abstraction cluster"
[ "$(count '[label = "INIT",peripheries = 2];' $d)" = 1 ] || fail "INIT node"
[ "$(grep -c 'pred_abs_lts_[0-9]*_1 \[shape=Mrecord' $d)" = 3 ] || fail "state records"
grep -q '0x' $d && fail "a memory address in the drawing"

# Calls abstracted by processes show their actions.
printf 'void lock(void); void unlock(void); void main(void) { lock(); unlock(); return; }\n' > lock.pp
cat > lock.spec <<'EOF'
LockP = ( lock -> return {} -> STOP ).
UnlockP = ( unlock -> return {} -> STOP ).
Spec = ( lock -> unlock -> Spec | return {} -> STOP ).
cproc lock { abstract {lock_a, 1, LockP}; }
cproc unlock { abstract {unlock_a, 1, UnlockP}; }
cprog prog = main { abstract abs1, {1}, Spec; }
EOF
zorva --verbose 3 --abstraction abs1 lock.pp lock.spec
printf '%s\n' "$out" | grep -qF ' === lock ==> ' || fail "no lock transition"
printf '%s\n' "$out" | grep -qF ' === unlock ==> ' || fail "no unlock transition"

# Three useless assignments fewer with --noUselessLocs.
printf 'void error(){} void main(){int a; int x; x = 1; a = 1; a = 2; a = 3; if (x == 2) error();}\n' > err.pp
cat > err.spec <<'EOF'
Spec = (err -> ERROR).
ErrSpec = (err -> return {} -> STOP).
cproc error { abstract {ea, 1, ErrSpec}; }
cprog prog = main { abstract abs1, {1}, Spec; }
EOF
states() { printf '%s\n' "$out" | sed -n 's/^number of abstract implementation states = //p'; }
zorva --reach --abstraction abs1 err.pp err.spec
all=$(states)
zorva --reach --noUselessLocs --abstraction abs1 err.pp err.spec
kept=$(states)
[ -n "$all" ] && [ -n "$kept" ] && [ $((all - kept)) = 3 ] || fail "states $all and $kept with --noUselessLocs"

# Two components: one count each, and their product.
printf 'void main() { int x; x = 1; }\nvoid other() { int z; z = 0; }\n' > two.pp
printf 'Spec = (a -> Spec).\ncprog prog = other, main { abstract abs1, {1, 1}, Spec; }\n' > two.spec
zorva --abstraction abs1 two.pp two.spec
n=$(printf '%s\n' "$out" | sed -n 's/^number of abstract implementation states = //p' | tr '\n' ' ')
set -- $n
[ $# = 2 ] || fail "two state counts: $n"
has "global states : ( $1 $2 ) = $(($1 * $2))"

exit $status
