#!/usr/bin/env bash
# Builds the fuzz targets with clang, apart from the g++ build, or runs one of them.
# Usage: run_fuzz.sh build SOURCE_DIR BUILD_DIR [WARNINGS_AS_ERRORS]
#        run_fuzz.sh run SOURCE_DIR BUILD_DIR TARGET [libFuzzer options...]
# For TARGET NAME_fuzz a run keeps its corpus in BUILD_DIR/NAME_corpus, also reads the seeds of
# tests/fuzz/NAME_seeds when there are any, and takes the dictionary tests/fuzz/NAME.dict.
set -euo pipefail
mode=$1 src=$2 out=$3
shift 3
case "$mode" in
build)
  cmake -S "$src/tests/fuzz/clang" -B "$out/clang" -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_COMPILER=clang++ -DWARNINGS_AS_ERRORS="${1:-OFF}" >/dev/null
  exec cmake --build "$out/clang" -j "${FUZZ_BUILD_JOBS:-6}" --target number_rules_fuzz whole_run_fuzz
  ;;
run)
  target=$1
  shift
  name=${target%_fuzz}
  corpus="$out/${name}_corpus"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$src/tests/fuzz/${name}_seeds" ] && seeds=("$src/tests/fuzz/${name}_seeds")
  exec "$out/clang/$target" -seed=1 -dict="$src/tests/fuzz/$name.dict" -print_final_stats=1 \
    -artifact_prefix="$out/${target}_" \
    "$@" "$corpus" "${seeds[@]}"
  ;;
*)
  echo "usage: $0 build|run SOURCE_DIR BUILD_DIR ..." >&2
  exit 2
  ;;
esac
