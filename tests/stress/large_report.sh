#!/bin/sh
# Reports at the limits of what the programs read: a usage report of as many
# records as a table may hold (4,194,304, some 250 MB), which each program
# must answer exactly as a small one; one of about 1 GiB (some 19 million
# records), refused with the line of too many records; one a byte past the
# size limit of 1 GiB, and another of a single field and line past it, both
# refused with the line of a report too large, at once. Needs root, about
# 2.5 GB of disk under build/ and 3 GB of memory; takes a minute or two.
# Not part of the test suite.
#   tests/stress/large_report.sh
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
cmake --preset bench >/dev/null
cmake --build $build >/dev/null
in_data() { dir=$1; shift; "$build/bench/timerun" "$dir" exec -- "$@"; }
. tests/support/expect.sh
. tests/support/report_columns.sh
limit=1073741824
# report::MaxReportRecords, heading records included, as its failure line says.
records_cap=4194304
pctfree=$(figure_field "$build/reportjob/reportjob" pctfree)

# generated DIR ARGUMENTS...: DIR/storeusage.csv of generate_report, once.
generated() {
  dir=$1
  shift
  mkdir -p "$dir"
  if [ ! -s "$dir/storeusage.csv" ]; then
    "$build/bench/generate_report" "$@" >"$dir/.partial"
    mv "$dir/.partial" "$dir/storeusage.csv"
  fi
}

many=$build/many
generated $many $((records_cap - 2)) 7
size=$(stat -c %s $many/storeusage.csv)
records=$(($(wc -l <$many/storeusage.csv) - 2))
expect "the generated report holds as many records as a table may" $((records_cap - 2)) "$records"
last=$(tail -n 1 $many/storeusage.csv)
last_name=$(echo "$last" | cut -d, -f1 | tr -d ' "')
last_pct=$(echo "$last" | cut -d, -f"$pctfree" | tr -d ' ')
echo "report of $size bytes, $records data records, last $last_name"
start=$(date +%s%N)
expect "storeusage last record" "$last_pct" "$(in_data $many $build/storeusage/storeusage "$last_name" pctfree)"
echo "     ($((($(date +%s%N) - start) / 1000000)) ms)"
# One '#' for each element's key; the generated names hold none.
elements=$(in_data $many $build/storelist/storelist | tr -cd '#' | wc -c)
expect "storelist elements" "$records" "$elements"
expect "reportcell" "TS_000000" "$(in_data $many $build/reportcell/reportcell storeusage)"

gib=$build/gib
generated $gib --bytes 1070000000 7
size=$(stat -c %s $gib/storeusage.csv)
[ "$size" -le $limit ] || { echo "FAIL: the generated report of $size bytes is past the limit"; exit 1; }
too_many="Error: line $((records_cap + 1)), column 0: more than $records_cap records"
expect "a report of $size bytes, past the limit of records" "$too_many" \
  "$(in_data $gib $build/storeusage/storeusage "$last_name" pctfree)"
expect "and storelist says the same" "$too_many" "$(in_data $gib $build/storelist/storelist)"

over=$build/over
mkdir -p $over
rm -f $over/storeusage.csv
cp $gib/storeusage.csv $over/storeusage.csv
truncate -s $((limit + 1)) $over/storeusage.csv
expect "a report a byte past the limit" "Error: read /tmp/oracle/storeusage.csv: larger than 1 GiB" \
  "$(in_data $over $build/storeusage/storeusage "$last_name" pctfree)"

# The headings of the figure table and two records, the first one's name
# made longer than the limit.
wide=$build/wide
mkdir -p $wide
if [ ! -s $wide/storeusage.csv ]; then
  { "$build/bench/generate_report" 0 1
    head -c $limit /dev/zero | tr '\0' 'x'
    "$build/bench/generate_report" 2 1 | tail -n 2
  } >$wide/.partial
  mv $wide/.partial $wide/storeusage.csv
fi
expect "a field past the limit" "Error: read /tmp/oracle/storeusage.csv: larger than 1 GiB" \
  "$(in_data $wide $build/storelist/storelist)"
finish
