#!/bin/sh
# Measures the programs side by side with the floors of this machine and with
# what a user would otherwise write, on generated usage reports of 50 rows,
# 5,000 rows and 100 MB. Prints markdown tables: median wall time of whole
# processes and its ratio to the floor, peak memory, and instruction counts of
# whole runs (start-up included) from callgrind. Needs root (the reports are
# bound on /tmp/oracle in a private mount namespace), and installs what it
# needs and is missing (scripts/install-missing.sh). Usage: bench/run.sh [ROUNDS]   (default 300)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-300}
scripts/install-missing.sh valgrind mawk libbenchmark-dev python3 cmake ninja-build g++

build=build/bench
cmake --preset bench >/dev/null
cmake --build $build >/dev/null
bin=$(pwd)/$build
data=$(pwd)/$build/data
mkdir -p "$data/small" "$data/medium" "$data/large"
[ -s "$data/small/storeusage.csv" ] || "$bin/bench/generate_report" 50 1 >"$data/small/storeusage.csv"
[ -s "$data/medium/storeusage.csv" ] || "$bin/bench/generate_report" 5000 1 >"$data/medium/storeusage.csv"
[ -s "$data/large/storeusage.csv" ] || "$bin/bench/generate_report" --bytes 100000000 1 >"$data/large/storeusage.csv"

report=/tmp/oracle/storeusage.csv
. tests/support/report_columns.sh
pctfree=$(figure_field "$bin/reportjob/reportjob" pctfree)
trim='gsub(/^[ \t]+|[ \t]+$/, "", $1)'
mawk_usage="NR > 2 { $trim; if (\$1 == n) v = \$$pctfree } END { gsub(/^[ \t]+|[ \t]+\$/, \"\", v); print v }"
mawk_list="BEGIN { printf \"{\\\"data\\\":[\" } NR > 2 { $trim; printf \"%s{\\\"{#TABLESPACE}\\\":\\\"%s\\\"}\", (c++ ? \",\" : \"\"), \$1 } END { print \"]}\" }"

timerun() { "$bin/bench/timerun" "$@"; }

# Wall times depend on whether the kernel hands out transparent huge pages:
# on a virtual machine every fresh 4 KiB page costs more than parsing it.
thp=/sys/kernel/mm/transparent_hugepage/enabled
echo "transparent huge pages: $(cat $thp 2>/dev/null || echo unknown)"

for size in small medium large; do
  lines=$(wc -l <"$data/$size/storeusage.csv")
  bytes=$(wc -c <"$data/$size/storeusage.csv")
  name=$(sed -n "$((lines / 2 + 2))p" "$data/$size/storeusage.csv" | cut -d, -f1 | tr -d ' "')
  runs=$rounds
  [ $size = large ] && runs=9
  echo
  echo "### $size: $((lines - 2)) data records, $bytes bytes; storeusage asks for $name"
  echo
  if [ $size = large ]; then
    floor="cat cat $report"
  else
    floor="exit-static $bin/bench/exit_static"
  fi
  # shellcheck disable=SC2086 # the floor is a label and a command line
  timerun "$data/$size" $runs -- $floor \
    -- true /bin/true \
    -- storeusage "$bin/storeusage/storeusage" "$name" pctfree \
    -- storelist "$bin/storelist/storelist" \
    -- cat cat $report \
    -- "wc -l" wc -l $report \
    -- "mawk storeusage" mawk -F, -v n="$name" "$mawk_usage" $report \
    -- "mawk storelist" mawk -F, "$mawk_list" $report \
    -- "python csv storeusage" python3 bench/peer_storeusage.py "$name" "$pctfree"
  if [ $size = large ]; then
    out=$(timerun "$data/$size" exec -- "$bin/storelist/storelist" | wc -c)
    echo
    echo "storelist output: $out bytes"
    # The table above mixes in slow peers, so the memory each run gets may
    # or may not have been handed back to the host in between: the same
    # runs back to back (memory just freed, still backed).
    echo
    echo "back to back:"
    echo
    timerun "$data/$size" 15 -- cat cat $report \
      -- storeusage "$bin/storeusage/storeusage" "$name" pctfree \
      -- storelist "$bin/storelist/storelist"
  fi
  # A pause of 2.5 s before each run, as between the checks of an agent: on
  # a virtual machine that reports free memory to its host, the memory of
  # each run is then faulted in from the host again.
  echo
  echo "each run after a 2500 ms pause:"
  echo
  paused=11
  [ $size = large ] && paused=5
  # shellcheck disable=SC2086
  timerun "$data/$size" $paused/2500 -- $floor \
    -- storeusage "$bin/storeusage/storeusage" "$name" pctfree \
    -- storelist "$bin/storelist/storelist"
  if [ $size != large ]; then
    echo
    echo "| command | instructions (callgrind, whole process) |"
    echo "|---|---:|"
    for cmd in "exit-static $bin/bench/exit_static" "storeusage $bin/storeusage/storeusage $name pctfree" \
               "storelist $bin/storelist/storelist"; do
      label=${cmd%% *}
      # shellcheck disable=SC2086 # the command line, split
      count=$(timerun "$data/$size" exec -- valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                ${cmd#* } 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
      echo "| $label | $count |"
    done
    count=$(timerun "$data/$size" exec -- valgrind --tool=callgrind --callgrind-out-file=/dev/null \
              mawk -F, -v n="$name" "$mawk_usage" $report 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
    echo "| mawk storeusage | $count |"
  fi
done

echo
echo "### parser throughput (Google Benchmark)"
echo
"$bin/bench/parse_benchmark" --benchmark_min_time=0.5 2>/dev/null
