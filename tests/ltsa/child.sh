#!/bin/bash
# Stands in for the checker at the other end of the peer:
#   child.sh ROUND_FILE ROUNDS END
# Prints "child started" on standard output and an ordinary message on
# standard error, then ROUNDS times writes the file and "END_ZORVA_OUTPUT" to
# standard error and copies the answer tokens to standard output, one
# "round N: TOKEN" line each ("round N: end of input" at end of input).
# After each answer that ends in END_COUNTEREXAMPLE it writes
# COUNTEREXAMPLE_VALID. END is an exit status, or a signal name (TERM) to
# end by.
set -u
file=$1 rounds=$2 end=$3
echo "child started"
echo "Simplify process started ..." >&2
for ((r = 1; r <= rounds; r++)); do
  cat "$file" >&2
  echo "END_ZORVA_OUTPUT" >&2
  got=eof
  while read -r -a tokens; do
    for t in "${tokens[@]}"; do
      echo "round $r: $t"
      case $t in
        LTSA_PROPERTY_HOLDS) got=holds ;;
        END_COUNTEREXAMPLE) got=ce ;;
      esac
    done
    [ $got != eof ] && break
  done
  case $got in
    eof) echo "round $r: end of input" ;;
    ce) echo "COUNTEREXAMPLE_VALID" >&2 ;;
  esac
done
case $end in
  [0-9]*) exit "$end" ;;
  *) kill -s "$end" $$ ;;
esac
