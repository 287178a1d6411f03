#!/usr/bin/env bash
# Builds the line-rules fuzz target with clang and runs it for a bounded number of inputs.
# Usage: run_fuzz.sh SOURCE_DIR BUILD_DIR RUNS [extra libFuzzer options...]
set -euo pipefail
src=$1 out=$2 runs=$3
shift 3
mkdir -p "$out"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/src" "$src/src/screen/number_rules.cpp" "$src/tests/fuzz/number_rules_fuzz.cpp" \
  -o "$out/number_rules_fuzz"
corpus="$out/number_rules_corpus"
mkdir -p "$corpus"
exec "$out/number_rules_fuzz" -runs="$runs" -max_len=300 -seed=1 \
  -dict="$src/tests/fuzz/number_rules.dict" -print_final_stats=1 "$@" "$corpus"
