#!/bin/bash
# Verdicts on everyday C: every row of the table file "cases" in the fixture
# folder is one run of zorva on its files with its options, and the verdict
# it prints must be the row's.
#   everyday.sh BUILD_DIR FIXTURE_DIR [NAME_REGEX]
# A row is "name | files | options | want | reason", want one of valid,
# invalid, undecided; the reason says why a run may only be undecided.
# Environment: TABLE (the table file, default cases), JOBS (parallel runs, default 4), LIMIT (seconds per run,
# default 300), TIMES=1 adds each run's seconds to its line, SHOW=1 prints
# the end of a failing run's output, KEEP=DIR keeps each failing run's
# output in DIR/NAME.out.
set -u
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
only=${3:-}
jobs=${JOBS:-4}
limit=${LIMIT:-300}
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

# verdict OUTPUT STATUS: the verdict the output shows, or what went wrong.
verdict() {
  local out=$1 rc=$2 rel abs
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then echo "timeout"; return; fi
  rel=$(printf '%s\n' "$out" | grep -xE 'conformance relation (exists|does not exist) !!' | tail -n1)
  abs=$(printf '%s\n' "$out" | grep -xE 'abstraction main_abs is (valid|invalid|undecided) \.\.\.' | tail -n1)
  case "$rel|$abs|$rc" in
    "conformance relation exists !!|abstraction main_abs is valid ...|0") echo valid ;;
    "conformance relation does not exist !!|abstraction main_abs is invalid ...|0") echo invalid ;;
    # A run that ends without a verdict may say so with status 1.
    "|abstraction main_abs is undecided ...|0"|"|abstraction main_abs is undecided ...|1") echo undecided ;;
    *)
      local last
      last=$(printf '%s\n' "$out" | grep -E '^ERROR|received signal|[Aa]ssert' | head -n1)
      [ -n "$last" ] || last=$(printf '%s\n' "$out" | tail -n1)
      echo "status $rc${rel:+, $rel}${abs:+, $abs}: $last" ;;
  esac
}

# run_case INDEX NAME FILES OPTIONS WANT: writes the case's line to INDEX.res.
run_case() {
  local idx=$1 name=$2 files=$3 opts=$4 want=$5 dir out rc got start secs line
  dir=$work/$idx
  mkdir -p "$dir"
  for f in $files; do cp "$fixtures/$f" "$dir/" 2>/dev/null || { echo "FAIL $name: missing fixture $f" > "$work/$idx.res"; return; }; done
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  out=$(cd "$dir" && env ZORVAROOT="$build/root" timeout -k 10 "$limit" "$build/zorva" $opts --abstraction main_abs $files 2>&1 </dev/null)
  rc=$?
  secs=$(( ($(date +%s%N) - start) / 100000000 ))
  got=$(verdict "$out" "$rc")
  if [ "$got" = "$want" ]; then line="PASS $name"; else line="FAIL $name: got $got want $want"; fi
  [ "${TIMES:-}" = 1 ] && line="$line ($((secs / 10)).$((secs % 10)) s)"
  printf '%s\n' "$line" > "$work/$idx.res"
  printf '%s\n' "$out" > "$work/$idx.out"
}

n=0
names=()
while IFS= read -r row; do
  case "$row" in ''|'#'*) continue ;; esac
  IFS='|' read -r name files opts want _reason <<< "$row"
  name=$(trim "$name"); files=$(trim "$files"); opts=$(trim "$opts"); want=$(trim "$want")
  if [ -n "$only" ] && ! [[ $name =~ $only ]]; then continue; fi
  n=$((n + 1))
  names[$n]=$name
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_case "$n" "$name" "$files" "$opts" "$want" &
done < "$fixtures/${TABLE:-cases}"
wait

status=0
for i in $(seq 1 "$n"); do
  if [ -f "$work/$i.res" ]; then
    cat "$work/$i.res"
    if grep -q '^FAIL' "$work/$i.res"; then
      status=1
      [ "${SHOW:-}" = 1 ] && [ -f "$work/$i.out" ] && sed 's/^/  | /' "$work/$i.out" | tail -n 40
      [ -n "${KEEP:-}" ] && [ -f "$work/$i.out" ] && mkdir -p "$KEEP" && cp "$work/$i.out" "$KEEP/${names[$i]}.out"
    fi
  else
    echo "FAIL ${names[$i]}: no result"
    status=1
  fi
done
[ "$n" -gt 0 ] || { echo "FAIL no case selected"; status=1; }
exit $status
