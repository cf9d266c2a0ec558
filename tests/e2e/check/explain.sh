#!/bin/bash
# Error explanation with the real solver and prover stand-ins: the deltas
# of a real reachability counterexample, the files handed to the solver,
# the option gates, failing solvers, deepening, spurious runs, statistics
# and SE-LTL explanations.
#   explain.sh BUILD_DIR FIXTURE_DIR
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
  out=$(env ZORVAROOT="${root:-$build/root}" timeout 120 "$build/zorva" --timeLimit 100 "$@" 2>&1 </dev/null)
  rc=$?
}
has() { printf '%s\n' "$out" | grep -qxF -- "$1" || fail "missing line: $1"; }
hasnt() { printf '%s\n' "$out" | grep -qF -- "$1" && fail "unexpected: $1"; }
count() { printf '%s\n' "$out" | grep -cxF -- "$1"; }
# in_order PATTERN...: fixed texts found on lines in this order.
in_order() {
  local rest=$out p line
  for p in "$@"; do
    line=$(printf '%s\n' "$rest" | grep -nF -- "$p" | head -n1 | cut -d: -f1)
    if [ -z "$line" ]; then fail "missing in order: $p"; return; fi
    rest=$(printf '%s\n' "$rest" | tail -n +"$((line + 1))")
  done
}
# The line right after the first line that is exactly $1.
after() { printf '%s\n' "$out" | grep -xF -A1 -- "$1" | sed -n 2p; }
clean() { rm -f explain.clauses explain.cnf explain.cnf.pb results.tmp ce.out; }

reach=(--reach --cegar --ceShowAct --specSeed --abstraction main_abs)

# The counterexample: lock, unlock, x > 0, unlock. The nearest successful
# run takes the other branch and skips the second unlock.
clean
export ZORVA_PBS_LOG=$work/pbs.log
rm -f pbs.log
zorva "${reach[@]}" --explain --silentTrans bad.pp reach.spec
unset ZORVA_PBS_LOG
[ "$rc" = 0 ] || fail "status $rc"
in_order "Explaining the counterexample." "starting depth iteration number 1" \
  "Unwinding to max depth of " "Searching for non-spurious successful execution..." \
  "starting iteration number 1 ..." "Writing dimacs file..." "Finished reading results." \
  "Error explanation deltas:" "Done explaining." "conformance relation does not exist !!"
has "Predicate changed (step #6):"
[ "$(after "Predicate changed (step #6):")" = "  was:  P0::x > 0 " ] || fail "was: $(after "Predicate changed (step #6):")"
printf '%s\n' "$out" | grep -xF -A2 "Predicate changed (step #6):" | grep -qx "  now:  P0::x < 1 " ||
  fail "the predicate is not negated"
deleted=$(printf '%s\n' "$out" | grep -A1 '^Control location deleted' | grep -c 'temp_var_5 = unlock')
[ "$deleted" -ge 1 ] || fail "the second unlock is not deleted"
# The run shown between the solver's answer and the deltas: one unlock,
# and it ends normally.
run=$(printf '%s\n' "$out" | sed -n '/^Finished reading results\.$/,/^Error explanation deltas:$/p')
[ "$(printf '%s\n' "$run" | grep -cxF '############ unlock ############')" = 1 ] || fail "run: $run"
printf '%s\n' "$run" | grep -qxF 'final location' || fail "run does not end: $run"
# The solver's files, as the solver read them; the run removes them at
# its end.
for f in explain.clauses explain.cnf explain.cnf.pb results.tmp; do
  [ -e "$f" ] && fail "$f left behind"
done
logged() { awk -v f="$1" '$0 == "=== PBS call" { n = "" } $0 == "--- begin " f { on = 1; n = ""; next }
  $0 == "--- end " f { on = 0; t = n } on { n = n $0 "\n" } END { printf "%s", t }' pbs.log; }
logged explain.cnf > cnf.seen
logged explain.cnf.pb > pb.seen
tail -n +2 cnf.seen > clauses.seen
read -r p c nvars nclauses < cnf.seen
[ "$p $c" = "p cnf" ] || fail "cnf header: $p $c"
highest=$(awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m }' clauses.seen)
[ "$nvars" = "$((highest + 1))" ] || fail "cnf declares $nvars variables, highest is $highest"
[ "$nclauses" = "$(wc -l < clauses.seen)" ] || fail "cnf declares $nclauses clauses"
goal=$(head -n4 pb.seen | tr '\n' '|')
case "$goal" in
  "# PBType: SE|# PBGoal: "*"|# PBObj : MIN|# NumCoef: "*) ;;
  *) fail "goal file: $goal" ;;
esac
terms=$(sed -n 's/^# NumCoef: //p' pb.seen)
[ "$(grep -c '^v[0-9]* c[0-9]*$' pb.seen)" = "$terms" ] || fail "goal terms"
sum=$(awk '/^v/ { sub(/^c/, "", $2); s += $2 } END { print s + 1 }' pb.seen)
[ "$(sed -n 's/^# PBGoal: //p' pb.seen)" = "$sum" ] || fail "goal is not the weight sum + 1"
# ce.out keeps the counterexample.
[ "$(grep -cx unlock ce.out)" = 2 ] || fail "ce.out: $(cat ce.out)"

# Trace containment is explained as reachability of ERROR in the negated
# specification.
zorva --trace --cegar --specSeed --abstraction main_abs --explain --silentTrans bad.pp trace.spec
in_order "Explaining the counterexample." "Error explanation deltas:" "Control location deleted (step #" \
  "Done explaining." "abstraction main_abs is invalid ..."

# Spurious successful runs: without predicates, skipping both unlocks of
# never.pp is a run that the program cannot take. Each blocked run adds
# one clause to the next solver call.
clean
export ZORVA_PBS_LOG=$work/pbs.log
rm -f pbs.log
zorva --reach --cegar --ceShowAct --abstraction main_abs --explain --silentTrans --noMoreUnwind \
  never.pp plain.spec
unset ZORVA_PBS_LOG
in_order "Searching for non-spurious successful execution..." "starting iteration number 1 ..." \
  "Successful execution is spurious." "starting iteration number 2 ..." \
  "** There are no successful executions! **" "Done explaining."
headers=$(grep -A1 -F -- "--- begin explain.cnf" pbs.log | grep '^p cnf' | awk '{ print $4 }' | tr '\n' ' ')
set -- $headers
[ $# = 2 ] && [ "$2" = "$(($1 + 1))" ] || fail "clause counts of the solver calls: $headers"
ls explain.* results.tmp >/dev/null 2>&1 && fail "the explanation's files are left behind"

# Gates.
clean
zorva "${reach[@]}" --explain bad.pp reach.spec
[ "$rc" = 1 ] || fail "status $rc without --silentTrans"
has "Explanation likely to fail without --silentTrans."
ls explain.* results.tmp >/dev/null 2>&1 && fail "files written without --silentTrans"
zorva --cegar --specSeed --abstraction main_abs --explain --silentTrans bad.pp reach.spec
[ "$rc" = 1 ] || fail "status $rc for simulation"
has "Can only explain reachability (--trace?) or LTL counterexamples."
for opt in --unwind --maxUnwind --spuriousTries --actionWeight --predWeight; do
  zorva "${reach[@]}" --explain --silentTrans "$opt" -1 bad.pp reach.spec
  [ "$rc" = 1 ] || fail "status $rc for $opt -1"
  has "$opt cannot be negative with --explain ..."
done
zorva "${reach[@]}" --silentTrans --unwind -1 bad.pp reach.spec
has "conformance relation does not exist !!"

# Weights beyond 32 bits, and a clause file that cannot be created (a
# link is not followed).
zorva "${reach[@]}" --explain --silentTrans --actionWeight 2147483647 bad.pp reach.spec
[ "$rc" = 1 ] || fail "status $rc for a huge weight"
printf '%s\n' "$out" | grep -q '^ERROR: explanation weight [0-9]* does not fit in 32 bits \.\.\.$' || fail "huge weight"
clean
ln -s "$work/elsewhere" explain.clauses
zorva "${reach[@]}" --explain --silentTrans bad.pp reach.spec
[ "$rc" = 1 ] || fail "status $rc for a linked clause file"
has "ERROR: could not open file explain.clauses for writing ..."
[ -e elsewhere ] && fail "the link was followed"
rm -f explain.clauses

# No tries: the search gives up at once.
zorva "${reach[@]}" --explain --silentTrans --spuriousTries 0 bad.pp reach.spec
[ "$(after "Searching for non-spurious successful execution...")" = \
  "Giving up on finding non-spurious successful execution." ] || fail "no tries"
hasnt "Writing dimacs file..."

# Statistics.
zorva "${reach[@]}" --explain --silentTrans --stat bad.pp reach.spec
printf '%s\n' "$out" | grep -q '^total explanation unwinding time = [0-9.]* milliseconds$' || fail "unwinding time"
printf '%s\n' "$out" | grep -q '^total explanation search time = [0-9.]* milliseconds$' || fail "search time"
has "number of depth increase iterations = 1"
has "number of spurious check iterations = 1"

# Solvers that fail, and one that never finds a solution.
mkdir -p fake/pbs
for f in "$build"/root/*; do [ "$(basename "$f")" = pbs ] || ln -s "$f" fake/; done
fake() { rm -f fake/pbs/PBS; [ -n "$1" ] && printf '#!/bin/sh\n%s\n' "$1" > fake/pbs/PBS && chmod +x fake/pbs/PBS; }
while IFS='|' read -r name script; do
  [ -z "$name" ] && continue
  fake "$script"
  start=$SECONDS
  root=$work/fake zorva "${reach[@]}" --explain --silentTrans bad.pp reach.spec
  [ "$rc" = 1 ] || fail "status $rc with a $name solver"
  printf '%s\n' "$out" | grep -q '^ERROR: PBS failed: .* \.\.\.$' || fail "no PBS failure with a $name solver"
  [ $((SECONDS - start)) -lt 60 ] || fail "the $name solver took $((SECONDS - start)) s"
done <<'SOLVERS'
missing|
status 3|exit 3
crash|kill -SEGV $$
SAT without assignment|echo "Result is     : SAT"
falsifying|n=$(head -n1 explain.cnf | cut -d" " -f3); echo "Variable Assignments Satisfying CNF Formula:"; i=1; while [ $i -le $n ]; do printf -- "-%d " $i; i=$((i+1)); done; echo; echo "Result is     : SAT"
no result line|echo hello
SOLVERS

fake 'echo "Result is     : UNS"'
root=$work/fake zorva "${reach[@]}" --explain --silentTrans --unwind 0 --maxUnwind 12 bad.pp reach.spec
[ "$rc" = 0 ] || fail "status $rc with an always-UNS solver"
[ "$(count "** There are no successful executions! **")" = 3 ] || fail "three depths expected"
[ "$(count "Attempting to unwind additional steps...")" = 3 ] || fail "three deepenings expected"
in_order "starting depth iteration number 1" "Unwinding to max depth of 9..." \
  "starting depth iteration number 2" "Unwinding to max depth of 10..." \
  "starting depth iteration number 3" "Unwinding to max depth of 11..." "Done explaining."
hasnt "starting depth iteration number 4"
root=$work/fake zorva "${reach[@]}" --explain --silentTrans --unwind 0 --maxUnwind 12 --noMoreUnwind \
  bad.pp reach.spec
[ "$(count "** There are no successful executions! **")" = 1 ] || fail "one depth expected"
hasnt "starting depth iteration number 2"
hasnt "Attempting to unwind additional steps..."

# SE-LTL: the automaton of the property, and a successful lasso.
zorva --ltl --cegar --abstraction live_abs --explain --silentTrans miss.pp live.spec
in_order "Explaining the counterexample." "Automaton for explanation:" "Error explanation deltas:" \
  "Done explaining." "abstraction live_abs is invalid ..."
# The property's own automaton: a lasso through no accepting state.
zorva --ltl --cegar --abstraction live_abs --explain --silentTrans --noLTLNeg miss.pp live.spec
hasnt "Automaton for explanation:"
in_order "Explaining the counterexample." "Finished (SAT)" "Error explanation deltas:" "Done explaining." \
  "abstraction live_abs is invalid ..."
hasnt "** There are no successful executions! **"

# Two components: each real projection is explained, and the check goes
# on with the property's automaton to the same verdict.
zorva --ltl --cegar --abstraction live2_abs two.pp live2.spec
plain=$(printf '%s\n' "$out" | grep -x 'abstraction live2_abs is .* \.\.\.')
zorva --ltl --cegar --abstraction live2_abs --explain --silentTrans two.pp live2.spec
[ "$(count "Explaining the counterexample.")" = 2 ] || fail "both projections explained"
[ -n "$plain" ] && has "$plain"

exit $status
