#!/bin/sh
# The report job with a stand-in for SQL*Plus (sqlplus-standin), one case
# per kind of database and failure: the reports it leaves, that the
# programs read them, and that a failure keeps the last good reports, says
# why and leaves no temporary file. Run by ctest with the build directory
# and the source directory. Exits 77 (skipped) when not root.
#   report_job_test.sh BUILD_DIR SOURCE_DIR
set -eu
[ "$(id -u)" -eq 0 ] || { echo "needs root for a private mount namespace"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expect.sh"
built=$1 source=$2
work=$(mktemp -d /var/tmp/report_job_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Everything the job runs is copied out of the source tree, which may lie
# under the /tmp that the namespace hides.
mkdir "$work/bin" "$work/data" "$work/sql"
for program in storelist storeusage storedetail reportcell; do cp "$built/$program/$program" "$work/bin/"; done
cp "$built/report_job/oracle-tablespace-reports" "$work/bin/"
cp "$here/sqlplus-standin" "$work/bin/sqlplus"
cp "$source/report_job/sql/"*.sql "$work/sql/"
chmod 755 "$work" "$work/data"
in_data() {
  "$here/with_data_dir.sh" "$work/data" env PATH="$work/bin:/usr/bin:/bin" ORACLE_SID=ORCL \
    ORACLE_REPORTS_SQL_DIR="$work/sql" "$@"
}
job() {  # SCENARIO [VARIABLE=VALUE...]: runs the job; its status, stderr in $work/stderr
  scenario=$1
  shift
  if in_data env STANDIN_SCENARIO="$scenario" "$@" oracle-tablespace-reports 2>"$work/stderr"; then
    echo 0
  else
    echo $?
  fi
}
leftovers() { ls -A "$work/data" | grep -v -x -e storeusage.csv -e tablespace_info.csv -e .lock || true; }

# A database that is not a container database.
expect "non-CDB: the job succeeds" "0" "$(job noncdb)"
expect "the names as the database has them" \
  '{"data":[{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"TEMP"},{"{#TABLESPACE}":"UNDOTBS1"},{"{#TABLESPACE}":"USERS"}]}' \
  "$(in_data storelist)"
expect "storeusage USERS pctfree" "50.00" "$(in_data storeusage USERS pctfree)"
expect "storeusage SYSTEM free" "52428800" "$(in_data storeusage SYSTEM free)"
expect "storedetail USERS" "READ ONLY" "$(in_data storedetail USERS)"
expect "reports readable by every user" "644 644" "$(stat -c %a "$work/data/storeusage.csv" "$work/data/tablespace_info.csv" | tr '\n' ' ' | sed 's/ $//')"
expect "no temporary files left" "" "$(leftovers)"
for report in storeusage tablespace_info; do
  expect "the sample $report.csv is what the job writes" "same" \
    "$(cmp -s "$work/data/$report.csv" "$source/examples/reports/$report.csv" && echo same || echo different)"
done
before=$(stat -c %i "$work/data/storeusage.csv")
job noncdb >/dev/null
expect "a new run replaces the report by rename" "different" \
  "$([ "$(stat -c %i "$work/data/storeusage.csv")" != "$before" ] && echo different || echo same)"

# A container database: the root and the open pluggable databases.
expect "CDB: the job succeeds" "0" "$(job cdb)"
expect "every container's tablespaces, named with the container" "12 CDB-ROOT:SYSTEM PDB1:USERS PDB2:USERS" \
  "$(in_data storelist | tr '{' '\n' | grep -c TABLESPACE) $(in_data storelist | grep -o -e 'CDB-ROOT:SYSTEM' -e 'PDB1:USERS' -e 'PDB2:USERS' | tr '\n' ' ' | sed 's/ $//')"
expect "a name with a comma and a quote reads whole" "99.00" "$(in_data storeusage 'PDB1:A,B"Q' pctfree)"
expect "a name that begins with ORA- is no error" "OFFLINE" "$(in_data storedetail 'PDB2:ORA-01555: SNAPSHOT')"
expect "the root's figures" "954204160" "$(in_data storeusage CDB-ROOT:SYSTEM used)"

# Several databases into the same two reports.
expect "two databases: the job succeeds" "0" "$(job noncdb ORACLE_SIDS='ORCL SALES')"
expect "names qualified with the database" "10 ORCL:USERS SALES:USERS" \
  "$(in_data storelist | tr '{' '\n' | grep -c TABLESPACE) $(in_data storelist | grep -o -e 'ORCL:USERS' -e 'SALES:USERS' | tr '\n' ' ' | sed 's/ $//')"
expect "the info report too" "READ ONLY" "$(in_data storedetail SALES:USERS)"
job noncdb >/dev/null

# Failures: the last good reports stay, the reason is told, nothing is left.
good_usage=$(cat "$work/data/storeusage.csv") good_info=$(cat "$work/data/tablespace_info.csv")
while IFS='|' read -r scenario reason; do
  expect "$scenario: the job fails" "1" "$(job "$scenario")"
  expect "$scenario: and says why" "yes" "$(grep -q -e "$reason" "$work/stderr" && echo yes || cat "$work/stderr")"
  expect "$scenario: the last good reports stay" "yes" \
    "$([ "$(cat "$work/data/storeusage.csv")" = "$good_usage" ] && [ "$(cat "$work/data/tablespace_info.csv")" = "$good_info" ] && echo yes)"
  expect "$scenario: no temporary files left" "" "$(leftovers)"
done <<'CASES'
error|SQL\*Plus failed (status 1): ORA-01034: ORACLE not available
error0|errors in the output: ORA-00942: table or view does not exist
empty|the output is empty
cut|the output is cut short
CASES
expect "the programs still read the last good report" "50.00" "$(in_data storeusage USERS pctfree)"

expect "hang: a SQL*Plus that does not answer is stopped" "1" "$(job hang SQLPLUS_TIMEOUT=2)"
expect "hang: and the job says so" "yes" "$(grep -q 'no answer within 2 s' "$work/stderr" && echo yes || cat "$work/stderr")"
expect "hang: no temporary files left" "" "$(leftovers)"

# TERM ends a run at once; a second run meanwhile ends at once too.
# (exec: $! must be the job itself, not a subshell around it)
(exec "$here/with_data_dir.sh" "$work/data" env PATH="$work/bin:/usr/bin:/bin" ORACLE_SID=ORCL \
  ORACLE_REPORTS_SQL_DIR="$work/sql" STANDIN_SCENARIO=hang oracle-tablespace-reports 2>"$work/stderr.term") &
running=$!
sleep 1
expect "a second run while one is going ends at once" "1" "$(job noncdb)"
expect "saying so" "yes" "$(grep -q 'another run' "$work/stderr" && echo yes || cat "$work/stderr")"
kill -TERM "$running"
started=$(date +%s)
if wait "$running"; then status=0; else status=$?; fi
expect "TERM ends the job with status 143" "143" "$status"
expect "within two seconds" "yes" "$([ $(($(date +%s) - started)) -le 2 ] && echo yes)"
expect "no temporary files left after TERM" "" "$(leftovers)"
expect "no SQL*Plus left running" "" "$(pgrep -f 'sleep 987' || true)"
expect "the last good reports stay after TERM" "50.00" "$(in_data storeusage USERS pctfree)"

# A data directory that is not the job's own.
chown 65534 "$work/data"
expect "a data directory owned by another user is refused" "1" "$(job noncdb)"
expect "with a reason" "yes" "$(grep -q 'refusing' "$work/stderr" && echo yes || echo no)"
finish
