#!/bin/bash
# Counterexamples are real only when the prover interprets every term of
# their path condition: bit operators are exact, a call inside an
# expression (or the guard) is not, and addresses only with --pointers;
# for reachability and for SE-LTL. A late answer is no refutation.
#   interpreted.sh BUILD_DIR FIXTURE_DIR
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$fixtures"/* .
status=0
hint="the counterexample compares addresses, --pointers may decide it ..."

# program, spec, options, verdict, whether the --pointers line is printed.
rows='flags_ok  error --reach|--cegar            valid     no
flags_ok  error --reach|--cegar|--pointers  valid     no
flags_bad error --reach|--cegar            invalid   no
flags_bad error --reach                    invalid   no
call      error --reach|--cegar            invalid   no
call      error --reach                    invalid   no
call      error --reach|--checkCE          invalid   no
guard     guard --reach|--cegar            undecided no
addr_ok   error --reach|--cegar            valid     no
addr_ok   error --reach                    undecided no
addr_ok   error --reach|--cegar|--pointers  valid     no
addr_bad  error --reach|--cegar            invalid   no
addr_bad  error --reach|--cegar|--pointers  invalid   no
addr_bad  error --reach|--pointers          invalid   no
addr_param error --reach|--cegar           undecided yes
addr_param error --reach                   undecided yes
addr_param error --reach|--cegar|--pointers invalid  no
live_ok   live  --ltl|--cegar              valid     no
live_bad  live  --ltl|--cegar              invalid   no
live_call live  --ltl|--cegar              invalid   no
live_call live  --ltl                      invalid   no'

while read -r prog spec opts verdict line; do
  IFS='|' read -r -a o <<< "$opts"
  rm -f ce.out
  abs=main_abs
  [ "$spec" = live ] && abs=live_abs
  out=$(env ZORVAROOT="$build/root" timeout 120 "$build/zorva" "${o[@]}" --abstraction "$abs" \
        "$prog.pp" "$spec.spec" 2>&1)
  rc=$?
  what="$prog ${o[*]}"
  report() { echo "$what: $1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }
  [ "$rc" = 0 ] || report "status $rc"
  printf '%s\n' "$out" | grep -qxF "abstraction $abs is $verdict ..." || report "not $verdict"
  case $verdict in
    valid) printf '%s\n' "$out" | grep -qxF "conformance relation exists !!" || report "no relation" ;;
    invalid) printf '%s\n' "$out" | grep -qxF "conformance relation does not exist !!" || report "relation" ;;
    undecided)
      if printf '%s\n' "$out" | grep -qF "conformance relation"; then report "a relation claimed"; fi
      [ -e ce.out ] && report "ce.out left" ;;
  esac
  if [ "$line" = yes ]; then
    printf '%s\n' "$out" | grep -qxF "$hint" || report "no --pointers line"
  elif printf '%s\n' "$out" | grep -qF -- "--pointers may"; then
    report "a --pointers line"
  fi
  if [ "${o[1]:-}" = --checkCE ] && [ "$verdict" = undecided ]; then
    printf '%s\n' "$out" | grep -qxF "NOTE: this is an undecided counterexample ..." || report "no undecided note"
  fi
  # With refinement, an undecided counterexample says so, once.
  if [ "$verdict" = undecided ] && [ "${o[1]:-}" = --cegar ]; then
    [ "$(printf '%s\n' "$out" | grep -cxF "undecided counter-example detected !!")" = 1 ] ||
      report "not one undecided counter-example line"
  fi
done <<< "$rows"

# A refutation the prover does not answer in time is no refutation: with
# every "... FALSE)" question answered late, a counterexample the real
# prover would let stand is undecided, never real, and the run says why.
mkdir -p slow/theorem-prover/simplify
for f in "$build"/root/*; do [ "$(basename "$f")" = theorem-prover ] || ln -s "$f" slow/; done
cat > slow/theorem-prover/simplify/Simplify <<WRAP
#!/bin/bash
coproc P { exec "$build/root/theorem-prover/simplify/Simplify" "\$@"; }
IFS= read -r -d '>' -u \${P[0]} r; printf '%s>' "\$r"
while IFS= read -r line; do
  printf '%s\n' "\$line" >&\${P[1]}
  IFS= read -r -d '>' -u \${P[0]} r
  case "\$line" in *' FALSE)') sleep 0.3 ;; esac
  printf '%s>' "\$r"
done
WRAP
chmod +x slow/theorem-prover/simplify/Simplify
late="the prover gave no answer on the counterexample in time, ZORVA_SIMPLIFY_TIMEOUT may decide it ..."
for opts in "--reach" "--reach --cegar"; do
  rm -f ce.out
  # shellcheck disable=SC2086
  out=$(env ZORVAROOT="$work/slow" ZORVA_SIMPLIFY_TIMEOUT=400 timeout 120 "$build/zorva" $opts \
        --abstraction main_abs flags_bad.pp error.spec 2>&1)
  rc=$?
  what="flags_bad $opts, late refutations"
  report() { echo "$what: $1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }
  [ "$rc" = 0 ] || report "status $rc"
  printf '%s\n' "$out" | grep -qxF "abstraction main_abs is undecided ..." || report "not undecided"
  printf '%s\n' "$out" | grep -qxF "$late" || report "no time-out line"
  [ -e ce.out ] && report "ce.out left"
done
exit $status
