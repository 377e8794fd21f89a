#!/bin/sh
# Reports at the size limit of 1 GiB: a usage report just under it (some 19
# million records), which each program must answer exactly as a small one,
# and one a byte past it, and another of a single field and line past it,
# which each program must refuse with its failure line at once. Needs root,
# about 2 GB of disk under build/ and 3 GB of memory; takes a minute or two.
# Not part of the test suite.
#   tests/stress/large_report.sh
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
cmake --preset bench >/dev/null
cmake --build $build >/dev/null
in_data() { dir=$1; shift; "$build/bench/timerun" "$dir" exec -- "$@"; }
. tests/support/expect.sh
limit=1073741824

many=$build/many
mkdir -p $many
if [ ! -s $many/storeusage.csv ]; then
  "$build/bench/generate_report" --bytes 1070000000 7 >$many/.partial
  mv $many/.partial $many/storeusage.csv
fi
size=$(stat -c %s $many/storeusage.csv)
[ "$size" -le $limit ] || { echo "FAIL: the generated report of $size bytes is past the limit"; exit 1; }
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

over=$build/over
mkdir -p $over
rm -f $over/storeusage.csv
cp $many/storeusage.csv $over/storeusage.csv
truncate -s $((limit + 1)) $over/storeusage.csv
expect "a report a byte past the limit" "Error: read /tmp/oracle/storeusage.csv: larger than 1 GiB" \
  "$(in_data $over $build/storeusage/storeusage "$last_name" pctfree)"

wide=$build/wide
mkdir -p $wide
if [ ! -s $wide/storeusage.csv ]; then
  { printf 'NAME,USED,FREE,TOTAL,PCTFREE\n----,----,----,-----,-------\n'
    head -c $limit /dev/zero | tr '\0' 'x'
    printf ',1,2,3,4\nTAIL,5,6,7,8\n'
  } >$wide/.partial
  mv $wide/.partial $wide/storeusage.csv
fi
expect "a field past the limit" "Error: read /tmp/oracle/storeusage.csv: larger than 1 GiB" \
  "$(in_data $wide $build/storelist/storelist)"
finish
