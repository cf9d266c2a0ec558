#!/bin/sh
# Stand-in for the checker in the learning tests. Each run appends its
# arguments (each in brackets) to stub.log, notes a ce.out left from before,
# keeps copies of the generated files as FILE.N (N counts the runs) and
# removes _A.spec and _A.c.pp, so that every run sees only what was written
# for it. It then answers from stub.answer.N, else stub.answer:
#   EXIT k   ends with status k and writes nothing
#   NONE     ends with status 0 and writes nothing
#   KILL s   sends signal s to the parent, then answers "1"
#   SELF s   ends by signal s
#   else     the file becomes ce.out
n=$(( $(cat stub.count 2>/dev/null || echo 0) + 1 ))
echo "$n" > stub.count
line=""
for a in "$@"; do line="$line[$a]"; done
echo "$line" >> stub.log
if [ -e ce.out ]; then echo "run $n: ce.out present" >> stub.log; fi
for f in _tr.spec _A.spec _A.c.pp; do
  if [ -e "$f" ]; then cp "$f" "$f.$n"; fi
done
rm -f _A.spec _A.c.pp
answer=stub.answer.$n
[ -e "$answer" ] || answer=stub.answer
first=$(head -n 1 "$answer")
case "$first" in
  EXIT*) exit "${first#EXIT }" ;;
  NONE) exit 0 ;;
  SELF*) kill "-${first#SELF }" $$ ;;
  KILL*) kill "-${first#KILL }" "$PPID"; printf 1 > ce.out; exit 0 ;;
esac
cp "$answer" ce.out
