#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and UBSan, replays the
# seed corpora, then fuzzes each target for SECONDS (default 60). The corpus
# that a run grows is kept in build/fuzz/corpus; crashes and mismatches are
# written to build/fuzz/findings. A long run: scripts/fuzz.sh 3600
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-missing.sh clang-16 libclang-rt-16-dev
cmake --preset fuzz >/dev/null
cmake --build build/fuzz >/dev/null
mkdir -p build/fuzz/findings
for target in parse json trim snapshot; do
  seeds=fuzz/corpus/parse
  [ $target = parse ] || [ $target = snapshot ] || seeds=fuzz/corpus/text
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target: replaying $seeds"
  build/fuzz/fuzz/${target}_fuzzer -runs=0 "$seeds"
  echo "== $target: fuzzing for $seconds s"
  log=build/fuzz/findings/$target.log
  if ! build/fuzz/fuzz/${target}_fuzzer -max_total_time="$seconds" -dict=fuzz/dictionary.txt \
      -max_len=1024 -print_final_stats=1 -artifact_prefix=build/fuzz/findings/$target- \
      "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== $target: FAILED; the input is in build/fuzz/findings"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
done
