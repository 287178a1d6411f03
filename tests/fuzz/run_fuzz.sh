#!/usr/bin/env bash
# Builds the fuzz targets with clang, apart from the g++ build; runs one of them once; or fuzzes
# one on several workers.
# Usage: run_fuzz.sh build SOURCE_DIR BUILD_DIR [WARNINGS_AS_ERRORS]
#        run_fuzz.sh run SOURCE_DIR BUILD_DIR TARGET [libFuzzer options...]
#        run_fuzz.sh fuzz SOURCE_DIR BUILD_DIR TARGET SECONDS WORKERS [libFuzzer options...]
# For TARGET NAME_fuzz the corpus is BUILD_DIR/NAME_corpus, the seeds tests/fuzz/NAME_seeds when
# there are any, the dictionary tests/fuzz/NAME.dict, and findings land in BUILD_DIR/NAME_findings.
# Before anything else each finding left there is replayed: one that still fails fails the run
# at once, one that passes now joins the corpus. Every fuzzing process draws a seed of its own and
# prints it; FUZZ_SEED=N gives `run` that seed again.
# `fuzz` first replays the corpus and the seeds, then runs WORKERS processes side by side, sharing
# the corpus, for SECONDS in all; one that a finding stops is replaced by one with a new seed.
# Worker K writes BUILD_DIR/NAME_workerK.log. It fails when a finding was made.
set -euo pipefail
mode=$1 src=$2 out=$3
shift 3

if [ "$mode" = build ]; then
  cmake -S "$src/tests/fuzz/clang" -B "$out/clang" -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_COMPILER=clang++ -DWARNINGS_AS_ERRORS="${1:-OFF}" >/dev/null
  exec cmake --build "$out/clang" -j "${FUZZ_BUILD_JOBS:-6}" --target number_rules_fuzz whole_run_fuzz
fi
if [ "$mode" != run ] && [ "$mode" != fuzz ]; then
  echo "usage: $0 build|run|fuzz SOURCE_DIR BUILD_DIR ..." >&2
  exit 2
fi

target=$1
shift
if [ "$mode" = fuzz ]; then
  seconds=$1 workers=$2
  shift 2
fi
name=${target%_fuzz}
bin="$out/clang/$target"
corpus="$out/${name}_corpus"
findings="$out/${name}_findings"
mkdir -p "$corpus" "$findings"
inputs=("$corpus")
[ -d "$src/tests/fuzz/${name}_seeds" ] && inputs+=("$src/tests/fuzz/${name}_seeds")
common=(-dict="$src/tests/fuzz/$name.dict" -artifact_prefix="$findings/" -print_final_stats=1)

# The options that shape one run of an input; the run counts and times are for fuzzing only
# (given files, libFuzzer runs each of them -runs times).
replay_options=()
for option in "$@"; do
  case "$option" in
  -runs=* | -max_total_time=* | -fork=* | -jobs=* | -workers=*) ;;
  *) replay_options+=("$option") ;;
  esac
done

draw_seed() {
  echo $(($(od -An -N4 -tu4 /dev/urandom) % 2147483647 + 1))
}

# What a stopped process said about its finding.
report_finding() {
  grep -aE "invariant broken|^line: |ERROR: |SUMMARY: |Test unit written to|^INFO: Seed" "$1" |
    sed 's/^/    /' | head -n 20 || true
}

shopt -s nullglob
left_over=("$findings"/*)
for finding in "${left_over[@]}"; do
  [ -f "$finding" ] || continue
  log=$(mktemp)
  if "$bin" "${replay_options[@]}" "$finding" >"$log" 2>&1; then
    echo "$target: $finding passes now: it joins the corpus"
    mv "$finding" "$corpus/"
    rm -f "$log"
    continue
  fi
  echo "$target: FINDING still fails: $finding" >&2
  report_finding "$log" >&2
  echo "  replay: $bin ${replay_options[*]} $finding" >&2
  rm -f "$log"
  exit 1
done

if [ "$mode" = run ]; then
  seed=${FUZZ_SEED:-$(draw_seed)}
  echo "$target: seed $seed (FUZZ_SEED=$seed repeats it)"
  exec "$bin" -seed="$seed" "${common[@]}" "$@" "${inputs[@]}"
fi

# fuzz: the corpus and the seeds once, then the workers.
echo "$target: replaying $(find "${inputs[@]}" -type f | wc -l) inputs of the corpus and the seeds"
log="$out/${name}_replay.log"
if ! "$bin" -runs=0 "${common[@]}" "${replay_options[@]}" "${inputs[@]}" >"$log" 2>&1; then
  echo "$target: FINDING in the corpus or the seeds (log $log):" >&2
  report_finding "$log" >&2
  exit 1
fi

deadline=$(($(date +%s) + seconds))
worker() {
  local k=$1 log="$out/${name}_worker$1.log" seed left from rc fuzzer=""
  shift
  trap '[ -n "$fuzzer" ] && kill "$fuzzer" 2>/dev/null; exit 130' INT TERM
  : >"$log"
  while left=$((deadline - $(date +%s))) && [ "$left" -gt 0 ]; do
    seed=$(draw_seed)
    echo "$target worker $k: seed $seed, $left s left (log $log)"
    from=$(($(wc -l <"$log") + 1))
    "$bin" -seed="$seed" -max_total_time="$left" "${common[@]}" "$@" "${inputs[@]}" \
      >>"$log" 2>&1 &
    fuzzer=$!
    rc=0
    wait "$fuzzer" || rc=$?
    fuzzer=""
    [ "$rc" = 0 ] && continue
    echo "$target worker $k: FINDING (status $rc) with seed $seed:" >&2
    tail -n +"$from" "$log" >"$log.last"
    report_finding "$log.last" >&2
    if ! grep -q "Test unit written to" "$log.last"; then
      echo "$target worker $k: it left no input behind; the worker stops" >&2
      rm -f "$log.last"
      return 1
    fi
    rm -f "$log.last"
  done
}

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait || true; exit 130' INT TERM
for k in $(seq 1 "$workers"); do
  worker "$k" "$@" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
trap - INT TERM

for k in $(seq 1 "$workers"); do
  log="$out/${name}_worker$k.log"
  runs=$(grep -ao "stat::number_of_executed_units: [0-9]*" "$log" | awk '{n += $2} END {print n + 0}')
  echo "$target worker $k: $(grep -ac "^INFO: Seed" "$log") processes, $runs inputs run"
  grep -a "^whole runs:" "$log" | sed 's/^/    /' || true
done
made=("$findings"/*)
if [ "${#made[@]}" -gt 0 ]; then
  echo "$target: ${#made[@]} FINDINGS in $findings:" >&2
  for finding in "${made[@]}"; do
    echo "  replay: $bin ${replay_options[*]} $finding" >&2
  done
  exit 1
fi
[ "$failed" = 0 ] || exit 1
echo "$target: no finding"
