#!/bin/bash
# Runs one end-to-end case in a fresh temporary directory.
#   run_case.sh BUILD_DIR CASE_DIR
# A case directory holds:
#   args          the program's words, one per line
#   prog          optional: program name in BUILD_DIR (default zorva)
#   wrap          optional: a program in BUILD_DIR to run the program under;
#                 line 1 its name, further lines its own arguments; the run
#                 becomes BUILD_DIR/wrap ARGS... -- BUILD_DIR/prog WORDS...
#   env           optional: KEY=VALUE lines added to the environment
#   stdin         optional: fed to standard input (default /dev/null)
#   expected.out  standard output after filtering (required)
#   expected.rc   optional: exit status (default 0)
#   expected/     optional: files that must exist afterwards, byte for byte
#   absent        optional: names (or glob patterns) of files that must not
#                 exist afterwards
#   filter        optional: extra sed expressions applied to the output
# Every other file is copied into the working directory as input.
# Times ("in 12.3 milliseconds") are masked as "in T milliseconds".
set -u
build=$(cd "$1" && pwd); case_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

for f in "$case_dir"/* "$case_dir"/.[!.]*; do
  [ -e "$f" ] || continue
  case "$(basename "$f")" in
    args|prog|wrap|env|stdin|expected.out|expected.rc|expected|absent|filter) ;;
    *) cp -r "$f" "$work/" ;;
  esac
done

prog=zorva
[ -f "$case_dir/prog" ] && prog=$(head -n1 "$case_dir/prog")
mapfile -t words < <([ -f "$case_dir/args" ] && cat "$case_dir/args")
envs=()
[ -f "$case_dir/env" ] && mapfile -t envs < "$case_dir/env"
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
cmd=("$build/$prog" "${words[@]}")
if [ -f "$case_dir/wrap" ]; then
  mapfile -t wrap < "$case_dir/wrap"
  cmd=("$build/${wrap[0]}" "${wrap[@]:1}" -- "${cmd[@]}")
fi

cd "$work"
env PATH="$here/fakebin:$PATH" ZORVAROOT="$build/root" "${envs[@]}" \
  timeout 120 "${cmd[@]}" <"$input" >"$work/.stdout" 2>"$work/.stderr"
rc=$?

status=0
want_rc=0
[ -f "$case_dir/expected.rc" ] && want_rc=$(head -n1 "$case_dir/expected.rc")
if [ "$rc" != "$want_rc" ]; then
  echo "exit status $rc, expected $want_rc"; status=1
fi

sed -E 's/in [0-9]+\.[0-9] milliseconds/in T milliseconds/g' "$work/.stdout" > "$work/.filtered"
if [ -f "$case_dir/filter" ]; then
  sed -E -f "$case_dir/filter" "$work/.filtered" > "$work/.filtered2" && mv "$work/.filtered2" "$work/.filtered"
fi
if ! diff -u "$case_dir/expected.out" "$work/.filtered"; then
  echo "standard output differs"; status=1
fi
if [ -d "$case_dir/expected" ]; then
  while IFS= read -r -d '' f; do
    rel=${f#"$case_dir/expected/"}
    if ! diff -u "$f" "$work/$rel"; then echo "file $rel differs"; status=1; fi
  done < <(find "$case_dir/expected" -type f -print0)
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r name; do
    [ -z "$name" ] && continue
    # A name may be a glob pattern such as wring-*.buchi.
    while IFS= read -r hit; do
      echo "file ${hit#"$work/"} should not exist"; status=1
    done < <(cd "$work" && compgen -G "$name" | sed "s|^|$work/|")
  done < "$case_dir/absent"
fi
if [ $status -ne 0 ]; then
  echo "--- stderr ---"; cat "$work/.stderr"
fi
exit $status
