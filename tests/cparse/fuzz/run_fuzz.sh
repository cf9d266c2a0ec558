#!/bin/bash
# Builds the fuzz target of the C and specification grammar with clang's
# fuzzer and address sanitizer, then runs it for a bounded time over the
# seed corpus.
#   run_fuzz.sh CLANGXX SOURCE_DIR BUILD_DIR OUT_DIR GMP_LIB Z3_LIB
set -eu
cxx=$1; src=$2; build=$3; out=$4; gmp=$5; z3=$6
here=$(cd "$(dirname "$0")" && pwd)
dirs="base expr prover spec frontend program abstraction verify refine learn driver"
gen=$build/checker/frontend
mkdir -p "$out/obj" "$out/corpus"

# Without the fuzzer runtime there is nothing to run: report a skip.
probe="$out/obj/probe.cpp"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$probe"
if ! "$cxx" -fsanitize=fuzzer,address "$probe" -o "$out/obj/probe" 2>/dev/null; then
  echo "clang's fuzzer runtime is not available; skipping"
  exit 77
fi

flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -w)
incs=()
for d in $dirs; do
  incs+=(-I"$src/checker/$d")
done
incs+=(-I"$gen" -I"$build/checker/base")

objs=()
for f in "$gen/stdc.tab.cpp" "$gen/stdc.lex.cpp" \
         "$src/checker/frontend/ParserSupport.cpp" "$here/stdc_fuzz.cpp"; do
  o="$out/obj/$(basename "$f").o"
  "$cxx" "${flags[@]}" "${incs[@]}" -c "$f" -o "$o"
  objs+=("$o")
done

libs=()
for d in $dirs; do
  [ -f "$build/checker/$d/libzorva_$d.a" ] && libs+=("$build/checker/$d/libzorva_$d.a")
done
"$cxx" "${flags[@]}" "${objs[@]}" -Wl,--start-group "${libs[@]}" -Wl,--end-group \
  "$gmp" "$z3" -lpthread -o "$out/stdc_fuzz"

# New inputs go to the working corpus; the seeds stay as they are.
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
"$out/stdc_fuzz" -max_total_time=20 -artifact_prefix="$out/" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -close_fd_mask=1 -print_final_stats=1 \
  "$out/corpus" "$here/seeds"
