#!/bin/bash
# Refinement on the lock fixtures: spurious counterexamples are refined
# away until the relation holds, real ones end invalid, and a table of
# small programs with known answers gets the known verdict under
# simulation and reachability with every refinement strategy.
#   refinement.sh BUILD_DIR FIXTURE_DIR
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
  out=$(env ZORVAROOT="${root:-$build/root}" timeout 300 "$build/zorva" --timeLimit 120 "$@" 2>&1 </dev/null)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
# in_order PATTERN...: fixed texts found on lines in this order.
in_order() {
  local rest=$out p line
  for p in "$@"; do
    line=$(printf '%s\n' "$rest" | grep -nF -- "$p" | head -n1 | cut -d: -f1)
    if [ -z "$line" ]; then fail "missing in order: $p"; return; fi
    rest=$(printf '%s\n' "$rest" | tail -n +"$((line + 1))")
  done
}

zorva --cegar --abstraction main_abs spur.pp lock.spec
in_order "Seeding with branch ( " "spurious counter-example detected !!" "abstraction refined !!" \
  "starting iteration number 2 ..." "conformance relation exists !!" "abstraction main_abs is valid ..."

zorva --cegar --abstraction main_abs bad.pp lock.spec
has "conformance relation does not exist !!"
has "abstraction main_abs is invalid ..."

zorva --reach --cegar --abstraction main_abs spur.pp reach.spec
in_order "abstraction refined !!" "conformance relation exists !!"
zorva --reach --cegar --abstraction main_abs bad.pp reach.spec
has "conformance relation does not exist !!"

# The useful strategy takes only branches on the procedure's own
# predicates unless --autoPred lets it take any.
for strategy in --optPred "--usefulPred --autoPred" --greedy; do
  zorva $strategy --abstraction main_abs spur2.pp lock.spec
  has "conformance relation exists !!"
done

# The minimisation through the solver, its files and its goal.
export ZORVA_PBS_LOG=$work/pbs.log
zorva --optPred --verbose 4 --abstraction main_abs spur2.pp lock.spec
unset ZORVA_PBS_LOG
in_order "Calling UpdateConstraintFile ..." "Calling SolveOptimization ..." "p cnf " "Finished (SAT)" \
  "Seeding with branch ( " "conformance relation exists !!"
goal=$(grep -A4 -F '# PBType: SE' pbs.log | head -n4 | tr '\n' '|')
case "$goal" in
  "# PBType: SE|# PBGoal: "*"|# PBObj : MIN|# NumCoef: "*) ;;
  *) fail "goal file: $goal" ;;
esac
ls pbs-* >/dev/null 2>&1 && fail "pbs files left: $(ls pbs-*)"

# A missing or failing solver stops the run.
mkdir -p fake/pbs
cp "$build/root/simplify" fake/ 2>/dev/null
for f in "$build"/root/*; do [ "$(basename "$f")" = pbs ] || ln -s "$f" fake/; done
for solver in missing uns fails; do
  rm -f fake/pbs/PBS
  case $solver in
    uns) printf '#!/bin/sh\necho "Result is     : UNS"\n' > fake/pbs/PBS ;;
    fails) printf '#!/bin/sh\nexit 1\n' > fake/pbs/PBS ;;
  esac
  [ -f fake/pbs/PBS ] && chmod +x fake/pbs/PBS
  root=$work/fake zorva --optPred --abstraction main_abs spur2.pp lock.spec
  [ "$rc" = 1 ] || fail "status $rc with a $solver solver"
  printf '%s\n' "$out" | grep -q '^ERROR: PBS failed: ' || fail "no PBS failure with a $solver solver"
done

# Known answers: NAME simulation-verdict reach-verdict.
while read -r name sim reach; do
  [ -z "$name" ] && continue
  for strategy in --cegar --optPred; do
    zorva $strategy --abstraction main_abs "$name.pp" lock.spec
    has "abstraction main_abs is $sim ..."
    zorva $strategy --reach --abstraction main_abs "$name.pp" reach.spec
    has "abstraction main_abs is $reach ..."
  done
done <<'CASES'
ok valid valid
bad invalid invalid
spur valid valid
copy_ok valid valid
flag_ok valid valid
flag_bad invalid invalid
loop_ok valid valid
loop_bad invalid invalid
weaker invalid valid
CASES

exit $status
