#!/bin/sh
# Reports past 4 GiB: a usage report of some 4.5 GB (80 million records) and
# one whose first data record holds a single field, and line, of 4.3 GB.
# Each program must answer exactly as for a small report: nothing in the
# parser counts in 32 bits. Needs root, about 10 GB of disk under build/ and
# 12 GB of memory; takes a few minutes. Not part of the test suite.
#   tests/stress/large_report.sh
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
cmake --preset bench >/dev/null
cmake --build $build >/dev/null
in_data() { dir=$1; shift; "$build/bench/timerun" "$dir" exec -- "$@"; }
. tests/support/expect.sh

many=$build/many
mkdir -p $many
if [ ! -s $many/storeusage.csv ]; then
  "$build/bench/generate_report" --bytes 4500000000 7 >$many/.partial
  mv $many/.partial $many/storeusage.csv
fi
size=$(stat -c %s $many/storeusage.csv)
last=$(tail -n 1 $many/storeusage.csv)
last_name=$(echo "$last" | cut -d, -f1 | tr -d ' "')
last_pct=$(echo "$last" | cut -d, -f5 | tr -d ' ')
records=$(($(wc -l <$many/storeusage.csv) - 2))
echo "report of $size bytes, $records data records, last $last_name"
start=$(date +%s%N)
expect "storeusage last record" "$last_pct" "$(in_data $many $build/storeusage/storeusage "$last_name" pctfree)"
echo "     ($((($(date +%s%N) - start) / 1000000)) ms)"
# One '#' for each element's key; the generated names hold none.
elements=$(in_data $many $build/storelist/storelist | tr -cd '#' | wc -c)
expect "storelist elements" "$records" "$elements"
expect "reportcell" "TS_000000" "$(in_data $many $build/reportcell/reportcell storeusage)"

wide=$build/wide
mkdir -p $wide
if [ ! -s $wide/storeusage.csv ]; then
  { printf 'NAME,USED,FREE,TOTAL,PCTFREE\n----,----,----,-----,-------\n'
    head -c 4300000000 /dev/zero | tr '\0' 'x'
    printf ',1,2,3,4\nTAIL,5,6,7,8\n'
  } >$wide/.partial
  mv $wide/.partial $wide/storeusage.csv
fi
expect "field of 4.3 GB, then a record after it" "8" \
  "$(in_data $wide $build/storeusage/storeusage TAIL pctfree)"
expect "the 4.3 GB field itself" "4300000000" \
  "$(in_data $wide $build/storelist/storelist | tr -cd x | wc -c)"
finish
