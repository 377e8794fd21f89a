#!/bin/sh
# The example report job with a stand-in for SQL*Plus: it writes both reports
# in the format the programs read, readable by every user, replaces them
# whole, keeps the last good reports when SQL*Plus fails, and refuses a data
# directory that is not its own. Run by ctest with the directory of the
# built programs. Exits 77 (skipped) when not root.
set -eu
[ "$(id -u)" -eq 0 ] || { echo "needs root for a private mount namespace"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expect.sh"
built=$1
work=$(mktemp -d /var/tmp/report_job_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Everything the job runs is copied out of the source tree, which may lie
# under the /tmp that the namespace hides.
mkdir "$work/bin" "$work/data" "$work/job"
for program in storelist storeusage storedetail reportcell; do cp "$built/$program/$program" "$work/bin/"; done
cp "$here/sqlplus-standin" "$work/bin/sqlplus"
cp "$here/../../examples/report_job/"* "$work/job/"
job=$work/job/oracle-tablespace-reports
chmod 755 "$work" "$work/data"
in_data() { "$here/with_data_dir.sh" "$work/data" env PATH="$work/bin:/usr/bin:/bin" "$@"; }

in_data "$job"
expect "storelist on the written report" \
  '{"data":[{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"TEMP"},{"{#TABLESPACE}":"USERS"}]}' \
  "$(in_data storelist)"
expect "storeusage USERS pctfree" "50.00" "$(in_data storeusage USERS pctfree)"
expect "storeusage SYSTEM used" "734003200" "$(in_data storeusage SYSTEM used)"
expect "storedetail USERS" "READ ONLY" "$(in_data storedetail USERS)"
expect "report modes" "644 644" "$(stat -c %a "$work/data/storeusage.csv" "$work/data/tablespace_info.csv" | tr '\n' ' ' | sed 's/ $//')"
expect "no temporary files left" "" "$(ls -A "$work/data" | grep '^\.' || true)"

before=$(stat -c %i "$work/data/storeusage.csv")
in_data "$job"
expect "a new run replaces the report by rename" "different" \
  "$([ "$(stat -c %i "$work/data/storeusage.csv")" != "$before" ] && echo different || echo same)"

good=$(cat "$work/data/storeusage.csv")
if in_data env STANDIN_SQLPLUS_FAIL=1 "$job" 2>"$work/stderr"; then status=0; else status=$?; fi
expect "a failing SQL*Plus fails the job" "1" "$status"
expect "and names the Oracle error" "ORA-01034: ORACLE not available" "$(grep -m1 ORA- "$work/stderr")"
expect "the last good report stays" "$good" "$(cat "$work/data/storeusage.csv")"
expect "no temporary files left after a failure" "" "$(ls -A "$work/data" | grep '^\.' || true)"

chown 65534 "$work/data"
if in_data "$job" 2>"$work/stderr"; then status=0; else status=$?; fi
expect "a data directory owned by another user is refused" "1" "$status"
expect "with a reason" "yes" "$(grep -q 'refusing' "$work/stderr" && echo yes || echo no)"
finish
