#!/bin/bash
# Programs that the program model refuses, with the line the run ends on,
# programs that only warn, with the warning the run goes on after, and
# propositions that name no single component.
# Every run has the abstraction of main; a refusal stops it with status 1,
# a warned one runs to its closing line with status 0.
#   run.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
fakebin=$(cd "$(dirname "$0")/../../fakebin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n' > s.spec
status=0

# run C-TEXT: zorva's output on it, and its status in $rc.
run() {
  printf '%s\n' "$1" > t.pp
  out=$(env ZORVAROOT="$build/root" timeout 60 "$build/zorva" --abstraction abs1 t.pp s.spec 2>&1)
  rc=$?
}

# Refused: the line after the parse starts with the text, status 1.
while IFS='|' read -r c want; do
  [ -z "$c" ] && continue
  run "$c"
  found=""
  while IFS= read -r line; do
    [ "${line#"$want"}" != "$line" ] && found=1
  done <<< "$out"
  if [ "$rc" != 1 ] || [ -z "$found" ]; then
    echo "refusal: $c"; echo "  status $rc, wanted a line starting: $want"
    printf '%s\n' "$out" | sed 's/^/  | /'; status=1
  fi
  if printf '%s\n' "$out" | grep -q '^checking '; then echo "refusal reached the check: $c"; status=1; fi
done <<'CASES'
void main() { int v; int x; switch (v) { x = 1; } }|no switch cases in switch ( v )
void main() { int v; switch (v) { case 1: ; } }|ERROR: case statement without any body ...
void main() { goto M; }|no successor for goto M
void main() { int x; x = 1; L: ; }|special final control location : label location
void main() { int x; if (x = 1) x = 2; }|ERROR: illegal use of expression x = 1 
void main() { int x; x = ({ int y; y = 1; y; }); }|compound statements not handled : 
void main() { int x; x = 1; break; }|ERROR: break statement outside a loop or switch in procedure main ...
void main() { int x; L: if (x) ; goto L; }|useless branch loop detected ...
CASES

# Warned: the warning is printed verbatim and the run reaches the check.
while IFS='|' read -r c want; do
  [ -z "$c" ] && continue
  run "$c"
  if [ "$rc" != 0 ] || ! printf '%s\n' "$out" | grep -qxF -- "$want" ||
     ! printf '%s\n' "$out" | grep -qx 'checking Spec {simul} prog'; then
    echo "warning: $c"; echo "  status $rc, wanted line: $want"; printf '%s\n' "$out" | sed 's/^/  | /'
    status=1
  fi
done <<'CASES'
void main() { int x; x == 1; x = 2; }|warning : ignored statement : x == 1 ; 
void main() { int v; int x; switch (v) { case 1: x = 0; default: x = 1; default: x = 2; } }|warning : multiple default cases in switch statement in procedure main
void main() { int x; x % 2; x = 1; }|warning : ignored statement : x % 2 ; 
void main() { int x; "%s%s%n"; x = 1; }|warning : ignored statement : "%s%s%n" ; 
CASES

# Propositions of an SE-LTL formula must name one existing component.
printf 'void main() { int x; x = 1; } void other() { int y; y = 2; }\n' > t.pp
while IFS='|' read -r f want; do
  [ -z "$f" ] && continue
  printf 'Spec1 : %s;\ncprog prog = main, other { abstract abs1, {1, 1}, Spec1; }\n' "$f" > l.spec
  out=$(env ZORVAROOT="$build/root" timeout 60 "$build/zorva" --ltl --abstraction abs1 t.pp l.spec 2>&1)
  rc=$?
  if [ "$rc" != 1 ] || ! printf '%s\n' "$out" | grep -qxF -- "$want"; then
    echo "proposition: $f"; echo "  status $rc, wanted: $want"; printf '%s\n' "$out" | sed 's/^/  | /'
    status=1
  fi
done <<'CASES'
G [P0::x > P1::y]|ERROR: proposition P0::x > P1::y names more than one component ...
G [P2::x > 0]|ERROR: proposition P2::x > 0 names a component that does not exist (P2::x) ...
CASES

# A condition with a string literal is drawn so that real dot reads it.
if command -v dot >/dev/null; then
  printf '%s\n' 'void main() { char *s; int x; if (s == "a\"b\\c\nd") x = 1; x = 2; }' > t.pp
  env PATH="$fakebin:$PATH" ZORVAROOT="$build/root" timeout 60 "$build/zorva" \
    --drawCFG --abstraction abs1 t.pp s.spec > out.txt 2>&1
  if ! grep -qF 'label = "branch ( P0::s == \"a\\\"b\\\\c\\nd\" )"' zorva.ps; then
    echo "condition label not escaped:"; grep branch zorva.ps; status=1
  fi
  if ! dot -Tps zorva.ps -o drawn.ps 2> dot.err; then
    echo "dot refused the drawing:"; cat dot.err; status=1
  fi
else
  echo "dot not installed: drawing check skipped"
fi
exit $status
