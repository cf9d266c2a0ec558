#!/bin/bash
# Preprocesses C files that include glibc's headers with
# tools/preprocess.sh and parses them with zorva --parse; checks that
# README.md shows the very command the script runs.
#   run.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
here=$src/tests/e2e/preprocess
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }

# The command with its continuation lines joined: in the script up to
# "$@", in README.md up to "file.c > file.pp".
joined() { sed -e ':a' -e '/\\$/{N;s/\\\n//;ta}' "$1" | tr -s ' '; }
script_cmd=$(joined "$src/tools/preprocess.sh" | sed -n 's/^exec \(gcc -E .*\) "\$@"$/\1/p')
readme_cmd=$(joined "$src/README.md" | sed -n 's/^ *\(gcc -E .*\) file\.c > file\.pp$/\1/p')
[ -n "$script_cmd" ] || fail "no gcc -E command in tools/preprocess.sh"
if [ "$script_cmd" != "$readme_cmd" ]; then
  fail "README.md shows another command than tools/preprocess.sh:"
  echo "  script: $script_cmd"; echo "  README: $readme_cmd"
fi

mkdir "$work/case"
cd "$work" || exit 1
cp "$here/headers.c" .
printf '#define _GNU_SOURCE\n#include "headers.c"\n' > gnu.c
# Names each file's plain gcc -E output holds; none may be left after the
# script. With _GNU_SOURCE glibc declares functions of every _FloatN type.
declare -A names=(
  [headers]="_Float128 __builtin_va_arg __builtin_offsetof"
  [gnu]="_Float128 _Float32 _Float64 _Float32x _Float64x __builtin_va_arg __builtin_offsetof"
)
for c in headers gnu; do
  gcc -E "$c.c" > "$c.plain" || fail "gcc -E $c.c failed"
  for n in ${names[$c]}; do
    grep -qw -- "$n" "$c.plain" || fail "$c.c: plain gcc -E output lacks $n"
  done
  sh "$src/tools/preprocess.sh" "$c.c" > "case/$c.pp" || fail "tools/preprocess.sh $c.c failed"
  left=$(grep -ow -E '_Float[0-9]+x?|__builtin_va_arg|__builtin_offsetof|__restrict__' \
    "case/$c.pp" | sort -u | tr '\n' ' ')
  [ -z "$left" ] && continue
  fail "$c.pp still holds: $left"
done

printf '%s\n' --parse headers.pp gnu.pp > case/args
cp "$here/expected.out" case/
echo 's|^Command Line: .*/zorva |Command Line: zorva |' > case/filter
bash "$src/tests/e2e/run_case.sh" "$build" case || status=1
exit $status
