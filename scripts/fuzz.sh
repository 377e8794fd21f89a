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
# One target: its seeds replayed, then fuzzed; its output in its log,
# shown when it fails.
fuzz() {
  target=$1
  seeds=fuzz/corpus/parse
  [ "$target" = parse ] || [ "$target" = snapshot ] || seeds=fuzz/corpus/text
  corpus=build/fuzz/corpus/$target
  log=build/fuzz/findings/$target.log
  mkdir -p "$corpus"
  if ! build/fuzz/fuzz/"$target"_fuzzer -runs=0 "$seeds" >"$log" 2>&1 ||
     ! build/fuzz/fuzz/"$target"_fuzzer -max_total_time="$seconds" -dict=fuzz/dictionary.txt \
      -max_len=1024 -print_final_stats=1 -artifact_prefix=build/fuzz/findings/"$target"- \
      "$corpus" "$seeds" >>"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== $target: FAILED; the input is in build/fuzz/findings"
    return 1
  fi
  echo "== $target: seeds from $seeds replayed, fuzzed for $seconds s"
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
}
# As many targets at a time as there are processors, each on one.
jobs=$(nproc)
status=0
set -- parse json trim snapshot
while [ $# -gt 0 ]; do
  pids=""
  n=0
  while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
    fuzz "$1" >"build/fuzz/findings/$1.out" 2>&1 &
    pids="$pids $!:$1"
    n=$((n + 1))
    shift
  done
  for entry in $pids; do
    wait "${entry%%:*}" || status=1
    cat "build/fuzz/findings/${entry#*:}.out"
  done
done
exit "$status"
