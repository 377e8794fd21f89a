#!/bin/sh
# A report replaced by rename, as the report job does, while queries run:
# every answer must be the old value or the new one, never a failure line or
# a mix. A writer swaps two versions of the usage report in a loop; readers
# ask storeusage and storelist meanwhile. Needs root.
#   tests/stress/replace_while_querying.sh [QUERIES]   (default 5000)
set -eu
cd "$(dirname "$0")/../.."
queries=${1:-5000}
build=build/stress
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build $build >/dev/null
data=$(mktemp -d /var/tmp/replace.XXXXXX)
stop() { # the writer finishes its copy before the directory goes
  touch "$data/.stop"
  [ -z "${writer:-}" ] || wait "$writer" 2>/dev/null || true
  rm -rf "$data"
}
trap stop EXIT
"$build/bench/generate_report" 20000 1 >"$data/old.csv"
"$build/bench/generate_report" 20000 2 >"$data/new.csv"
name=TS_010000
. tests/support/report_columns.sh
field=$(figure_field "$build/reportjob/reportjob" pctfree)
figure() {
  awk -F, -v n="$name" -v at="$field" '
    NR > 2 { f = $1; gsub(/[ "]/, "", f); if (f == n) { v = $at; gsub(/ /, "", v) } } END { print v }' "$1"
}
old=$(figure "$data/old.csv")
new=$(figure "$data/new.csv")
[ -n "$old" ] && [ -n "$new" ] && [ "$old" != "$new" ] || { echo "the two versions must differ: '$old' '$new'"; exit 1; }
cp "$data/old.csv" "$data/storeusage.csv"
( while [ ! -e "$data/.stop" ]; do
    for version in new old; do
      cp "$data/$version.csv" "$data/.storeusage.csv.tmp"
      mv "$data/.storeusage.csv.tmp" "$data/storeusage.csv"
    done
  done ) &
writer=$!
"$build/bench/timerun" "$data" exec -- sh -c '
  queries=$1 bin=$2 name=$3 old=$4 new=$5
  seen_old=0 seen_new=0 bad=0 lists=0
  i=0
  while [ $i -lt "$queries" ]; do
    answer=$("$bin/storeusage/storeusage" "$name" pctfree)
    if [ "$answer" = "$old" ]; then seen_old=$((seen_old + 1));
    elif [ "$answer" = "$new" ]; then seen_new=$((seen_new + 1));
    else bad=$((bad + 1)); echo "bad answer: $answer"; fi
    if [ $((i % 10)) -eq 0 ]; then
      count=$("$bin/storelist/storelist" | tr -cd "#" | wc -c)
      [ "$count" -eq 20000 ] || { bad=$((bad + 1)); echo "bad document: $count elements"; }
      lists=$((lists + 1))
    fi
    i=$((i + 1))
  done
  echo "$queries storeusage queries: $seen_old old, $seen_new new, $bad bad; $lists storelist runs"
  [ $bad -eq 0 ]
' sh "$queries" "$(pwd)/$build" "$name" "$old" "$new"
