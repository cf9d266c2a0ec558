#!/bin/bash
# Runs the cases of table.txt: bad inputs and options end with the status
# and the line the table gives, and leave no ce.out unless the run ended
# valid.
#   bad_inputs.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
n=0

while IFS= read -r line; do
  case "$line" in '#'*|'') continue ;; esac
  n=$((n + 1))
  prog=${line%% :: *}; rest=${line#* :: }
  want_rc=${rest%% :: *}; rest=${rest#* :: }
  must=${rest%% :: *}; rest=${rest#* :: }
  mustnt=${rest%% :: *}; words=${rest#* :: }
  [ "$words" = - ] && words=""
  dir=$work/case$n
  mkdir "$dir" && cp "$here"/files/* "$dir"/ && printf 1 > "$dir/ce.out"
  # shellcheck disable=SC2086
  out=$(cd "$dir" && env ZORVAROOT="$build/root" timeout 120 "$build/$prog" $words 2>&1 </dev/null)
  rc=$?
  bad() { echo "case $n ($prog $words): $1"; printf '%s\n' "$out" | sed 's/^/  | /'; status=1; }
  [ "$rc" = "$want_rc" ] || bad "exit status $rc, expected $want_rc"
  printf '%s\n' "$out" | grep -qxF -- "$must" || bad "missing line: $must"
  if [ "$mustnt" != - ] && printf '%s\n' "$out" | grep -qF -- "$mustnt"; then bad "unexpected: $mustnt"; fi
  if [ "$prog" = zorva ]; then
    if printf '%s\n' "$out" | grep -qx 'abstraction .* is valid \.\.\.'; then
      [ "$(cat "$dir/ce.out" 2>/dev/null)" = 1 ] || bad "a valid run left no ce.out holding 1"
    elif [ -e "$dir/ce.out" ]; then
      bad "ce.out of an earlier run survived"
    fi
  fi
done < "$here/table.txt"

[ "$n" -gt 0 ] || { echo "no cases read"; status=1; }
exit $status
