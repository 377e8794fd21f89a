#!/bin/sh
# The report job with a stand-in for SQL*Plus (sqlplus-standin, which reads
# the scripts by SQL*Plus's rules and answers from databases of each kind):
# the reports it leaves, that the programs read them, the figures of each
# kind of tablespace, and that a failing database, a full disk, a hung or
# killed run keep the last good records, say why and leave no temporary
# file. Run by ctest with the build directory and the source directory.
# Exits 77 (skipped) when not root.
#   job_test.sh BUILD_DIR SOURCE_DIR [SCENARIO]
# shellcheck disable=SC2154 # work, built and source come from job_harness.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/job_harness.sh"

# One scenario alone: job_test.sh BUILD_DIR SOURCE_DIR SCENARIO runs that
# section only (each begins with the runs it needs).
scenarios="rules noncdb cdb kinds glogin sqlcase environment several onedown state notreplaced rac containers qualifiers standby deadline oratab failures literal full term kill foreign"
only=${3:-}
case " $scenarios " in
*" $only "*) ;;
*) [ -z "$only" ] || { echo "no scenario $only; the scenarios: $scenarios"; exit 2; } ;;
esac
scenario() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# first6: the state report's first six columns (the later ones, ROLE to
# REPORTS, are checked apart).
first6() { sed -E 's/(,("[^"]*"|[0-9]*)){6}$//' "$@"; }
state() {  # DATABASE CONTAINER: that record of databases.csv, its times as T (or 0) and S
  grep -F "\"$1\",\"$2\"," "$work/data/databases.csv" | first6 | sed -E 's/,0,0,/,0,0,/; t; s/,[0-9]+,[1-9][0-9]*,/,S,T,/'
}
field() { grep -F "\"$1\",\"$2\"," "$work/data/databases.csv" | first6 | cut -d, -f "$3"; }

# The stand-in itself follows SQL*Plus's rules: a command line that ends in
# '-' goes on; glogin.sql's settings act; substitution variables.
if scenario rules; then
mkdir "$work/rules"
while IFS='|' read -r label glogin script expected; do
  printf '%b' "$glogin" >"$work/home1/sqlplus/admin/glogin.sql"
  printf '%b' "$script" >"$work/rules/script.sql"
  expect "SQL*Plus's rules: $label" "$expected" \
    "$(NLS_LANG=.AL32UTF8 ORACLE_HOME="$work/home1" "$here/sqlplus-standin" -S -L / "@$work/rules/script.sql" one |
      sed 's/Elapsed: .*/Elapsed/' | tr '\n' '/')"
done <<'RULES'
a PROMPT that ends in a hyphen swallows the next line||PROMPT a,-\nPROMPT b\nPROMPT c\n|a, PROMPT b/c/
substitution of an argument and a DEFINE||DEFINE x = "two"\nPROMPT &1 &x.s\n|one twos/
SET DEFINE OFF leaves the variable as it is|SET DEFINE OFF\n|PROMPT &1\n|&1/
SET TIMING ON adds a line after each statement|SET TIMING ON\n|SET PAGESIZE 0 FEEDBACK OFF\nSELECT 'x' FROM dual;\n|x/Elapsed/
a blank line ends a statement unrun||SELECT 'x'\n\nFROM dual;\n|SP2-0734: unknown command beginning "FROM dual;..." - rest of line ignored./
RULES
: >"$work/home1/sqlplus/admin/glogin.sql"
fi

# A database that is not a container database.
if scenario noncdb; then
expect "non-CDB: the job succeeds" "0" "$(job noncdb)"
expect "the names as the database has them" "SYSAUX SYSTEM TEMP UNDOTBS1 USERS" "$(names)"
expect "storeusage USERS pctfree" "50.00" "$(in_data storeusage USERS pctfree)"
expect "storeusage SYSTEM free" "52428800" "$(in_data storeusage SYSTEM free)"
expect "storedetail USERS" "READ ONLY" "$(in_data storedetail USERS)"
expect "both reports from one SQL*Plus session" "1" "$(wc -l <"$work/pids")"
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
fi

# A container database: the root and the open pluggable databases, not the seed.
if scenario cdb; then
expect "CDB: the job succeeds" "0" "$(job cdb)"
expect "every container's tablespaces, named with the container, not the seed's" \
  "17 CDB-ROOT:SYSTEM PDB1:USERS PDB2:USERS" \
  "$(in_data storelist | tr '{' '\n' | grep -c TABLESPACE) $(in_data storelist | grep -o -e 'CDB-ROOT:SYSTEM' -e 'PDB1:USERS' -e 'PDB2:USERS' | tr '\n' ' ' | sed 's/ $//')"
expect "a name with a comma and a quote reads whole" "99.00" "$(in_data storeusage 'PDB1:A,B"Q' pctfree)"
expect "a name that begins with ORA- is no error" "OFFLINE" "$(in_data storedetail 'PDB2:ORA-01555: SNAPSHOT')"
expect "the root's figures" "734003200" "$(in_data storeusage CDB-ROOT:SYSTEM used)"
fi

# Each kind of tablespace, as the database's views give it.
if scenario kinds; then
while IFS='|' read -r scenario tablespace metric expected; do
  expect "$scenario: the job succeeds" "0" "$(job "$scenario")"
  if [ "$metric" = detail ]; then
    expect "$scenario: $tablespace" "$expected" "$(in_data storedetail "$tablespace")"
  else
    expect "$scenario: $tablespace $metric" "$expected" "$(in_data storeusage "$tablespace" "$metric")"
  fi
done <<'CASES'
offline|ARCHIVE|detail|OFFLINE
offline|ARCHIVE|total|0
offline|ARCHIVE|pctfree|100.00
localtemp|LTEMP|used|62914560
localtemp|LTEMP|pctfree|40.00
undofixed|UNDOFIX|used|4194304
undofixed|UNDOFIX|pctfree|96.00
undoguarantee|UNDOFIX|used|98566144
nofiles|TEMP2|total|0
nofiles|TEMP2|detail|ONLINE
cdbmore|APP1:USERS|pctfree|50.00
fileoffline|DATA|detail|ONLINE FILE OFFLINE
fileoffline|DATA|total|104857600
fileoffline|DATA|used|41943040
fileoffline|TEMP3|detail|ONLINE FILE OFFLINE
fileoffline|USERS|detail|READ ONLY
offline|SYSTEM|detail|ONLINE
CASES
job localtemp >/dev/null
expect "a local temporary tablespace is named once" "1" "$(names | tr ' ' '\n' | grep -c -x LTEMP)"
job cdbmore >/dev/null
expect "no application seed or application root clone" "" "$(names | tr ' ' '\n' | grep -e 'SEED' -e F1234567890 || true)"
expect "a pluggable database open RESTRICTED is told" "yes" "$(said 'PDB3 (READ WRITE, RESTRICTED) is not in the reports')"
expect "a mounted one too" "yes" "$(said 'PDB4 (MOUNTED) is not in the reports')"
expect "expiring password: the job succeeds" "0" "$(job expiring)"
expect "and warns" "yes" "$(said 'ORA-28002: the password will expire within 7 days: give the monitoring user a profile')"
fi

# The site's glogin.sql and login.sql change nothing.
if scenario glogin; then
printf 'SET TIMING ON\nSET DEFINE OFF\nSET FEEDBACK ON\nSET HEADING ON PAGESIZE 14\nSET NULL "(null)"\n' \
  >"$work/home1/sqlplus/admin/glogin.sql"
mkdir "$work/login"
printf 'SET DEFINE OFF\nSET SQLTERMINATOR "!"\n' >"$work/login/login.sql"
expect "glogin.sql and login.sql: the job succeeds" "0" \
  "$(job noncdb ORACLE_HOME="$work/home1" SQLPATH="$work/login" ORACLE_SIDS='ORCL SALES')"
expect "names qualified, not &qualifier" "ORCL:USERS SALES:USERS" \
  "$(names | tr ' ' '\n' | grep USERS | tr '\n' ' ' | sed 's/ $//')"
: >"$work/home1/sqlplus/admin/glogin.sql"
fi

# SET SQLCASE LOWER in glogin.sql turns the whole text sent to lower case,
# literals included ('NO', 'UNDO', the qualifier): without SET SQLCASE
# MIXED no record matches.
if scenario sqlcase; then
printf 'SET SQLCASE LOWER\n' >"$work/home1/sqlplus/admin/glogin.sql"
cp -r "$work/sql" "$work/unpinned"
sed -i '/^SET SQLCASE MIXED$/d' "$work/unpinned/settings.sql"
expect "SQLCASE LOWER, not pinned: the job fails" "1" \
  "$(job noncdb ORACLE_HOME="$work/home1" ORACLE_SIDS='ORCL SALES' ORACLE_REPORTS_SQL_DIR="$work/unpinned")"
expect "SQLCASE LOWER, not pinned: no record matches" "yes" "$(said 'database ORCL: no container was read')"
expect "SQLCASE LOWER, pinned: the job succeeds" "0" "$(job noncdb ORACLE_HOME="$work/home1" ORACLE_SIDS='ORCL SALES')"
expect "SQLCASE LOWER, pinned: the figures and names as without it" "41943040 READ ONLY" \
  "$(in_data storeusage ORCL:UNDOTBS1 used) $(in_data storedetail SALES:USERS)"
: >"$work/home1/sqlplus/admin/glogin.sql"
fi

# The environment wins over the settings file; TWO_TASK is not used.
if scenario environment; then
printf 'ORACLE_SID=NOPE\nSQLPLUS_TIMEOUT=1\n' >"$work/settings"
expect "the environment wins over the settings file" "0" "$(job ORCL=noncdb SQLPLUS_TIMEOUT=60)"
rm "$work/settings"
expect "TWO_TASK is not used for a local login" "0" "$(job noncdb TWO_TASK=ELSEWHERE)"
fi

# Several databases into the same two reports.
if scenario several; then
expect "two databases: the job succeeds" "0" "$(job noncdb ORACLE_SIDS='ORCL SALES')"
expect "names qualified with the database" "10 ORCL:USERS SALES:USERS" \
  "$(in_data storelist | tr '{' '\n' | grep -c TABLESPACE) $(in_data storelist | grep -o -e 'ORCL:USERS' -e 'SALES:USERS' | tr '\n' ' ' | sed 's/ $//')"
expect "the info report too" "READ ONLY" "$(in_data storedetail SALES:USERS)"
expect "one SQL*Plus session per database" "2" "$(wc -l <"$work/pids")"
fi

# One database of two down, mounted or failing: it keeps its last good
# records and says why; the other's are written.
if scenario onedown; then
while IFS='|' read -r kind reason; do
  job noncdb ORACLE_SIDS='ORCL SALES' >/dev/null
  expect "SALES $kind: the job fails" "1" "$(job "ORCL=localtemp SALES=$kind" ORACLE_SIDS='ORCL SALES')"
  expect "SALES $kind: and says why" "yes" "$(said "database SALES: $reason")"
  expect "SALES $kind: ORCL's records are new" "62914560" "$(in_data storeusage ORCL:LTEMP used)"
  expect "SALES $kind: SALES keeps its last good records" "50.00 READ ONLY" \
    "$(in_data storeusage SALES:USERS pctfree) $(in_data storedetail SALES:USERS)"
  expect "SALES $kind: no temporary files left" "" "$(leftovers)"
done <<'CASES'
down|SQL\*Plus failed (status 1): ORA-01034: ORACLE not available ORA-27101
mounted|SQL\*Plus failed (status 1): ORA-01033: ORACLE initialization or shutdown in progress
CASES
fi

# The state report: every configured database's outcome and each pluggable
# database's open mode on every instance, written on every run, with the
# time of the last success carried from run to run.
# (The stand-in's databases run on db1, not on this host: the storage under
# their files is not verified, and each database's REASON says so.)
if scenario state; then
rm -f "$work/data/databases.csv"
expect "state: two databases read" "0" "$(job "ORCL=noncdb SALES=cdbmore" ORACLE_SIDS='SALES ORCL')"
expect "state: one heading record, then the databases and their containers in order" \
  'DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON/"ORCL","","OK",S,T,"storage not verified: 3 files not on this host"/"SALES","","OK",S,T,"storage not verified: 3 files not on this host"/"SALES","APP1","READ WRITE",S,T,""/"SALES","PDB1","READ WRITE",S,T,""/"SALES","PDB2","READ WRITE",S,T,""/"SALES","PDB3","READ WRITE RESTRICTED",0,0,"PDB3 is READ WRITE RESTRICTED on SALES; its tablespaces are not in the reports"/"SALES","PDB4","MOUNTED",0,0,"PDB4 is MOUNTED on SALES; its tablespaces are not in the reports"/' \
  "$(first6 "$work/data/databases.csv" | sed -E '1s/,ROLE,.*//; s/,0,[1-9][0-9]*,/,S,T,/' | tr '\n' '/')"
expect "state: readable by every user, LAST_SUCCESS this run's start" "644 yes" \
  "$(stat -c %a "$work/data/databases.csv") $([ $(($(date +%s) - $(field ORCL '' 5))) -le 5 ] && echo yes)"
first=$(field SALES '' 5) first_pdb2=$(field SALES PDB2 5)
sleep 1
expect "state: SALES down among two: the job fails" "1" "$(job "ORCL=noncdb SALES=down" ORACLE_SIDS='SALES ORCL')"
expect "state: SALES FAILED at once, with the error, and ORCL read" \
  '"ORCL","","OK",S,T,"storage not verified: 3 files not on this host"/"SALES","","FAILED",S,T,"SQL*Plus failed (status 1): ORA-01034: ORACLE not available ORA-27101: shared memory realm does not exist SP2-0751: Unable to connect to Oracle.  Exiting SQL*Plus"' \
  "$(state ORCL '')/$(state SALES '')"
expect "state: its last success carried, SINCE_SUCCESS from it to this run's start" "$first yes" \
  "$(field SALES '' 5) $([ "$(field SALES '' 4)" -ge 1 ] && [ "$(field SALES '' 4)" -le 5 ] && echo yes)"
expect "state: its containers' records repeated unchanged" "$first_pdb2 4" \
  "$(field SALES PDB2 5) $(grep -c '^"SALES","PDB' "$work/data/databases.csv")"
sleep 1
expect "state: every database down: the job fails" "1" "$(job "ORCL=down SALES=mounted NEW=down" ORACLE_SIDS='SALES ORCL NEW')"
expect "state: and the state report is still written" '"FAILED" "FAILED" "FAILED"' \
  "$(field ORCL "" 3) $(field SALES "" 3) $(field NEW "" 3)"
expect "state: a database never read has LAST_SUCCESS 0 and SINCE_SUCCESS 0 when first seen" "0 0" \
  "$(field NEW '' 4) $(field NEW '' 5)"
sleep 1
job "ORCL=down SALES=mounted NEW=down" ORACLE_SIDS='SALES ORCL NEW' >/dev/null
expect "state: then the seconds since the job first saw it" "yes 0" \
  "$([ "$(field NEW '' 4)" -ge 1 ] && echo yes) $(field NEW '' 5)"
expect "state: a reason is one line of at most 200 characters" "yes" \
  "$(first6 "$work/data/databases.csv" | awk 'length($0) > 250 { bad = 1 } END { if (!bad) print "yes" }')"
fi

# Reports that cannot be replaced (here the info report lacks a name): the
# databases read in that run count as failed, with the reason.
if scenario notreplaced; then
cp -r "$work/sql" "$work/unnamed"
sed -i "s/ WHERE t.con_id = &con_id AND t.con_id <> 2/ WHERE t.con_id = \&con_id AND t.con_id <> 2 AND t.tablespace_name <> 'USERS'/" \
  "$work/unnamed/info.sql"
job noncdb >/dev/null
last=$(field ORCL '' 5)
sleep 1
expect "reports not replaced: the job fails" "1" "$(job noncdb ORACLE_REPORTS_SQL_DIR="$work/unnamed")"
expect "reports not replaced: the database read counts as FAILED, its last success kept" \
  "\"FAILED\" $last \"read, but the reports were not replaced: the two reports do not name the same tablespaces\"" \
  "$(field ORCL '' 3) $(field ORCL '' 5) $(field ORCL '' 6-)"
fi

# On RAC a pluggable database's state is its mode on this instance, where
# its tablespaces are read; MODES gives its mode on each instance.
if scenario rac; then
expect "state: RAC" "0" "$(job racpdb)"
expect "state: one instance MOUNTED, one RESTRICTED" \
  '"ORCL","PDB1","READ WRITE",S,T,""/"ORCL","PDB2","READ WRITE",S,T,""/"ORCL","PDB3","READ WRITE",S,T,""' \
  "$(state ORCL PDB1)/$(state ORCL PDB2)/$(state ORCL PDB3)"
expect "state: each PDB's mode on each instance" \
  '"ORCL1=READ WRITE ORCL2=MOUNTED"/"ORCL1=READ WRITE ORCL2=READ WRITE RESTRICTED"' \
  "$(grep -F '"ORCL","PDB2",' "$work/data/databases.csv" | awk -F, '{ print $(NF - 2) }')/$(grep -F '"ORCL","PDB3",' "$work/data/databases.csv" | awk -F, '{ print $(NF - 2) }')"
expect "state: their tablespaces in the reports" "PDB2:USERS PDB3:USERS" \
  "$(names | tr ' ' '\n' | grep -e '^PDB2:USERS$' -e '^PDB3:USERS$' | tr '\n' ' ' | sed 's/ $//')"
fi

# Containers apart: a pluggable database whose part of the dictionary
# cannot be read (its TDE keystore closed: ORA-28365) costs that container
# alone; it keeps its last good records and its state says why.
if scenario containers; then
job cdb >/dev/null
expect "keystore closed in PDB2: the job fails" "1" "$(job keystore)"
expect "keystore closed in PDB2: and says why" "yes" \
  "$(said 'database ORCL: the pluggable database PDB2: errors in the usage records: ORA-28365: wallet is not open; its last good records stay')"
expect "keystore closed in PDB2: the database read, PDB1 read, PDB2 FAILED" \
  '"ORCL","","OK",S,T,"storage not verified: 3 files not on this host"/"ORCL","PDB1","READ WRITE",S,T,""/"ORCL","PDB2","FAILED",S,T,"PDB2: errors in the usage records: ORA-28365: wallet is not open"' \
  "$(state ORCL '')/$(state ORCL PDB1)/$(state ORCL PDB2 | sed -E 's/,[0-9]+,[0-9]+,/,S,T,/')"
expect "keystore closed in PDB2: its last good records stay, the others' are there" "50.00 OFFLINE 50.00 6.67" \
  "$(in_data storeusage PDB2:USERS pctfree) $(in_data storedetail 'PDB2:ORA-01555: SNAPSHOT') $(in_data storeusage PDB1:USERS pctfree) $(in_data storeusage CDB-ROOT:SYSTEM pctfree)"
expect "keystore closed in PDB2: no temporary files left" "" "$(leftovers)"
fi

# ORACLE_SIDS entries SID=- and SID=QUALIFIER: the state report names each
# database by its SID; a failed container of the unqualified database keeps
# its unqualified records, a failed database its qualified ones.
if scenario qualifiers; then
expect "qualifiers: both databases read" "0" "$(job "ORCL=cdb SALES1=noncdb" ORACLE_SIDS='ORCL=- SALES1=SALES')"
before=$(names)
expect "qualifiers: PDB2 of ORCL fails, SALES1 is down: the job fails" "1" \
  "$(job "ORCL=keystore SALES1=down" ORACLE_SIDS='ORCL=- SALES1=SALES')"
expect "qualifiers: the state report names the SIDs" \
  '"ORCL","","OK",S,T,"storage not verified: 3 files not on this host"/"ORCL","PDB2","FAILED",S,T,"PDB2: errors in the usage records: ORA-28365: wallet is not open"/"SALES1","","FAILED"' \
  "$(state ORCL '')/$(state ORCL PDB2 | sed -E 's/,[0-9]+,[0-9]+,/,S,T,/')/$(field SALES1 '' 1-3)"
expect "qualifiers: no record under a qualifier" "0" "$(grep -c -e '^"ORCL=' -e '^"SALES"' -e '^"-"' "$work/data/databases.csv")"
expect "qualifiers: every name stays (PDB2's and SALES's kept, none twice)" "$before" "$(names)"
expect "qualifiers: PDB2 unqualified, SALES qualified" "50.00 50.00" \
  "$(in_data storeusage PDB2:USERS pctfree) $(in_data storeusage SALES:USERS pctfree)"
fi

# Standby databases are skipped, not failed (SINCE_SUCCESS 0, the last
# success kept), and their records leave the reports: a mounted one named in
# STANDBY_SIDS (ORA-01033 for the monitoring user) whose role the job has
# never read, a mounted one whose role role.sql reads through SYSDG, or one
# seen as a standby by a SYSDBA login, and an open one unless
# REPORT_OPEN_STANDBY=yes. (TOTAL left uncapped: the stand-in's files lie in
# /u02, which this host lacks, and the job would say so.)
if scenario standby; then
while IFS='|' read -r label kind variables forget expected; do
  job noncdb ORACLE_SIDS='ORCL STBY' >/dev/null  # it was a primary before
  [ "$forget" = no ] || rm "$work/data/databases.csv"  # its role not known
  # shellcheck disable=SC2086
  expect "standby, $label: the job succeeds, saying nothing" "0/" \
    "$(job "ORCL=noncdb STBY=$kind" ORACLE_SIDS='ORCL STBY' TOTAL_LIMIT=maxbytes $variables)/$(cat "$work/stderr")"
  expect "standby, $label: SKIPPED, SINCE_SUCCESS 0" "$expected 0" "$(state STBY '') $(field STBY '' 4)"
  expect "standby, $label: its records dropped, the others' kept" "0 5" \
    "$(names | tr ' ' '\n' | grep -c '^STBY:') $(names | tr ' ' '\n' | grep -c '^ORCL:')"
done <<'CASES'
mounted, its role read through SYSDG|standby||yes|"STBY","","SKIPPED",0,0,"a physical standby (MOUNTED): not reported"
mounted, no SYSDG login, in STANDBY_SIDS|standby|STANDBY_SIDS=STBY STANDIN_NO_SYSDG=1|yes|"STBY","","SKIPPED",0,0,"a standby (STANDBY_SIDS) that is not open: not reported"
open read-only|standbyopen||no|"STBY","","SKIPPED",S,T,"a physical standby (READ ONLY WITH APPLY): not reported (REPORT_OPEN_STANDBY=yes reports it)"
CASES
# A database last read as the primary that is now mounted is a primary
# down, STANDBY_SIDS or not, until role.txt says it is a standby (here no
# SYSDG login reads it).
job noncdb ORACLE_SIDS='ORCL STBY' >/dev/null
expect "standby, mounted, in STANDBY_SIDS, last read as the primary: FAILED, its records kept" \
  "1 FAILED PRIMARY 5" \
  "$(job "ORCL=noncdb STBY=standby" ORACLE_SIDS='ORCL STBY' TOTAL_LIMIT=maxbytes STANDBY_SIDS=STBY STANDIN_NO_SYSDG=1) $(field STBY '' 3 | tr -d '"') $(grep -F '"STBY","",' "$work/data/databases.csv" | awk -F, '{ print $(NF - 5) }' | tr -d '"') $(names | tr ' ' '\n' | grep -c '^STBY:')"
expect "standby, mounted, last read as the primary: says why" "yes" \
  "$(said 'database STBY: the primary database when last read is not open; its role was not read (no role.txt: role.sql needs a SYSDG login); its last good records stay')"
expect "standby, mounted, SYSDBA login: the job succeeds" "0" \
  "$(job "ORCL=noncdb STBY=standby" ORACLE_SIDS='ORCL STBY' ORACLE_CONNECT='/ as sysdba')"
expect "standby, mounted, SYSDBA login: the role read, SKIPPED" \
  '"STBY","","SKIPPED",S,T,"a physical standby (MOUNTED): not reported"' "$(state STBY '')"
expect "standby: a mounted one whose role cannot be read, not named, fails" "1" \
  "$(job "ORCL=noncdb STBY=standby" ORACLE_SIDS='ORCL STBY' STANDIN_NO_SYSDG=1)"
expect "standby: with ORA-01033" "yes" "$(said 'database STBY: SQL\*Plus failed (status 1): ORA-01033')"
expect "standby: an open one with REPORT_OPEN_STANDBY=yes is read" "0 OK STBY:USERS" \
  "$(job "ORCL=noncdb STBY=standbyopen" ORACLE_SIDS='ORCL STBY' REPORT_OPEN_STANDBY=yes) $(field STBY '' 3 | tr -d '"') $(names | tr ' ' '\n' | grep '^STBY:USERS$')"
fi

# One deadline for the whole run: every database's session starts at once,
# each bounded by what is left of RUN_TIMEOUT; three hung databases of four
# (one of them listed before it) cost the healthy one nothing.
if scenario deadline; then
job noncdb ORACLE_SIDS='H1 ORCL H2 H3' >/dev/null
started=$(date +%s)
expect "deadline: three of four hung: the job fails" "1" \
  "$(job "ORCL=localtemp H1=hang H2=deaf H3=hang" ORACLE_SIDS='H1 ORCL H2 H3' RUN_TIMEOUT=20 SQLPLUS_TIMEOUT=240)"
expect "deadline: within RUN_TIMEOUT" "yes" "$([ $(($(date +%s) - started)) -lt 20 ] && echo yes)"
expect "deadline: the healthy database's figures are new" "62914560" "$(in_data storeusage ORCL:LTEMP used)"
expect "deadline: the hung ones FAILED, each with its share of the run (5 s, less what starting took)" \
  '"H1","","FAILED",S,T,"SQL*Plus failed (status 124): no answer within N s"/"H2","","FAILED",S,T,"SQL*Plus failed (status 137): no answer within N s"/"H3","","FAILED",S,T,"SQL*Plus failed (status 124): no answer within N s"' \
  "$(state H1 '' | sed -E 's/within [1-5] s/within N s/')/$(state H2 '' | sed -E 's/within [1-5] s/within N s/')/$(state H3 '' | sed -E 's/within [1-5] s/within N s/')"
# shellcheck disable=SC2046 # one word per pid
expect "deadline: no SQL*Plus left running" "" "$(alive $(cat "$work/pids"))"
expect "deadline: no temporary files left" "" "$(leftovers)"
expect "deadline: a RUN_TIMEOUT too short is refused" "1" "$(job noncdb RUN_TIMEOUT=5)"
expect "deadline: saying why" "yes" "$(said 'RUN_TIMEOUT must be at least 20 s')"
fi

# Each database's Oracle home from oratab: a local login from another home
# fails as it does with a real instance.
if scenario oratab; then
printf '# comment\nORCL:%s:N\nSALES:%s:Y\n' "$work/home1" "$work/home2" >"$work/oratab"
expect "two homes from oratab: the job succeeds" "0" \
  "$(job noncdb ORACLE_SIDS='ORCL SALES' ORACLE_HOME="$work/home1" STANDIN_HOME="ORCL:$work/home1,SALES:$work/home2")"
rm "$work/oratab"
expect "without oratab the second home's database fails" "yes" \
  "$([ "$(job noncdb ORACLE_SIDS='ORCL SALES' ORACLE_HOME="$work/home1" STANDIN_HOME="ORCL:$work/home1,SALES:$work/home2")" = 1 ] && said 'database SALES: SQL\*Plus failed (status 1): ORA-01034')"
fi

# Failures of the only database: the last good reports stay, the reason is
# told, nothing is left.
if scenario failures; then
job noncdb >/dev/null
good_usage=$(cat "$work/data/storeusage.csv") good_info=$(cat "$work/data/tablespace_info.csv")
unchanged() {
  [ "$(cat "$work/data/storeusage.csv")" = "$good_usage" ] && [ "$(cat "$work/data/tablespace_info.csv")" = "$good_info" ] && echo yes
}
cp -r "$work/sql" "$work/broken"
sed -i 's/t\.retention/t.retention_mode/; s/u\.retention/u.retention_mode/' "$work/broken/usage.sql"
while IFS='|' read -r scenario variables reason; do
  # shellcheck disable=SC2086
  expect "$scenario: the job fails" "1" "$(job "$scenario" $variables)"
  expect "$scenario: and says why" "yes" "$(said "$reason")"
  expect "$scenario: the last good reports stay" "yes" "$(unchanged)"
  expect "$scenario: no temporary files left" "" "$(leftovers)"
done <<CASES
down||database ORCL: SQL\*Plus failed (status 1): ORA-01034: ORACLE not available
mounted||database ORCL: SQL\*Plus failed (status 1): ORA-01033
noncdb|ORACLE_REPORTS_SQL_DIR=$work/broken|ORA-00904: "U.RETENTION_MODE": invalid identifier
noncdb|ORACLE_SIDS=BAD-SID|database BAD-SID: a SID of letters, digits and _ only
CASES
expect "the programs still read the last good report" "50.00" "$(in_data storeusage USERS pctfree)"

expect "hang: a SQL*Plus that does not answer is stopped" "1" "$(job hang SQLPLUS_TIMEOUT=2)"
expect "hang: and the job says so" "yes" "$(said 'no answer within 2 s')"
expect "hang: no temporary files left" "" "$(leftovers)"
started=$(date +%s)
expect "deaf: a SQL*Plus that ignores TERM is killed" "1" "$(job deaf SQLPLUS_TIMEOUT=1)"
expect "deaf: within the timeout and the KILL delay" "yes" "$([ $(($(date +%s) - started)) -le 9 ] && echo yes)"
expect "deaf: the job says so" "yes" "$(said 'no answer within 1 s')"
expect "deaf: every line it says is its own (no bare \"Killed\" from the shell)" "" \
  "$(grep -v '^oracle-tablespace-reports: ' "$work/stderr")"
# shellcheck disable=SC2046 # one word per pid
expect "deaf: no SQL*Plus left running" "" "$(alive $(cat "$work/pids"))"
expect "deaf: the last good reports stay" "yes" "$(unchanged)"
fi

# What the settings say is taken as it is: a * in ORACLE_SIDS names no files.
if scenario literal; then
job noncdb ORACLE_SIDS='ORCL *' >/dev/null
expect "ORACLE_SIDS is not expanded as file names" '"*" "ORCL"' \
  "$(tail -n +2 "$work/data/databases.csv" | cut -d, -f1 | sort -u | tr '\n' ' ' | sed 's/ $//')"
job noncdb >/dev/null
fi

# A full /tmp/oracle (a small tmpfs): with any free space from none to a
# few pages, the job either writes both whole reports or fails and keeps
# the last good ones; never a cut report.
if scenario full; then
cat >"$work/full.sh" <<'FULL'
# full.sh FREE_PAGES: in a private mount namespace, /tmp/oracle a tmpfs of
# 256 KiB holding the good reports, filled but for FREE_PAGES pages; runs
# the job and prints its status and whether the reports are the good ones,
# whole new ones, or neither.
set -u
mount -t tmpfs tmpfs /tmp
mkdir /tmp/oracle
mount -t tmpfs -o size=256k,mode=755 tmpfs /tmp/oracle
cp "$GOOD/storeusage.csv" "$GOOD/tablespace_info.csv" /tmp/oracle/
cat /dev/zero >/tmp/oracle/filler 2>/dev/null
truncate -s "-$(($1 * 4096))" /tmp/oracle/filler
STANDIN_SCENARIO=localtemp oracle-tablespace-reports 2>"${ERRORS:-/dev/null}"
status=$?
if cmp -s /tmp/oracle/storeusage.csv "$GOOD/storeusage.csv" && cmp -s /tmp/oracle/tablespace_info.csv "$GOOD/tablespace_info.csv"; then
  echo "$status good"
elif cmp -s /tmp/oracle/storeusage.csv "$NEW/storeusage.csv" && cmp -s /tmp/oracle/tablespace_info.csv "$NEW/tablespace_info.csv"; then
  echo "$status new"
else
  echo "$status neither"
fi
FULL
job noncdb >/dev/null
mkdir "$work/good" "$work/new"
cp "$work/data/storeusage.csv" "$work/data/tablespace_info.csv" "$work/good/"
job localtemp >/dev/null
cp "$work/data/storeusage.csv" "$work/data/tablespace_info.csv" "$work/new/"
outcomes=""
for pages in 0 1 2 4 8 12 16 24 32; do
  # shellcheck disable=SC2046
  outcome=$(unshare --mount --propagation private $(environment) GOOD="$work/good" NEW="$work/new" \
    ERRORS="$work/stderr" sh "$work/full.sh" "$pages")
  outcomes="$outcomes $outcome"
  case $outcome in
  "0 new") ;;
  "1 good")
    expect "full disk, $pages pages free: the disk named as the cause, with the file" "yes" \
      "$(grep -q '/tmp/oracle is full (no space left on device): .*/tmp/oracle/' "$work/stderr" &&
        ! grep -q 'no database answered' "$work/stderr" && echo yes || cat "$work/stderr")"
    ;;
  *) expect "full disk, $pages pages free: new reports with status 0 or the good ones with status 1" "0 new or 1 good" "$outcome" ;;
  esac
done
expect "full disk: the job failed and kept the good reports at least once, and succeeded once there was room" "yes yes" \
  "$(echo "$outcomes" | grep -q '1 good' && echo yes) $(echo "$outcomes" | grep -q '0 new' && echo yes)"
fi

# TERM ends a run at once; a second run meanwhile ends at once too.
# (exec: $! must be the job itself, not a subshell around it)
if scenario term; then
job noncdb >/dev/null
# shellcheck disable=SC2046
(exec "$here/../../scripts/with-data-dir.sh" "$work/data" $(environment) STANDIN_SCENARIO=hang oracle-tablespace-reports \
  2>"$work/stderr.term") &
running=$!
sleep 1
expect "a second run while one is going ends at once" "1" "$(job noncdb)"
expect "saying so" "yes" "$(said 'another run')"
kill -TERM "$running"
started=$(date +%s)
if wait "$running"; then status=0; else status=$?; fi
expect "TERM ends the job with status 143" "143" "$status"
expect "within two seconds" "yes" "$([ $(($(date +%s) - started)) -le 2 ] && echo yes)"
expect "no temporary files left after TERM" "" "$(leftovers)"
expect "the last good reports stay after TERM" "50.00" "$(in_data storeusage USERS pctfree)"
fi

# KILL ends a run with no chance to clean up: its SQL*Plus runs on, but
# holds no lock, and the next run succeeds and removes what it left.
if scenario kill; then
: >"$work/pids"
# shellcheck disable=SC2046
(exec "$here/../../scripts/with-data-dir.sh" "$work/data" $(environment) STANDIN_SCENARIO=hang oracle-tablespace-reports \
  2>/dev/null) &
running=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/pids" ] && break; sleep 0.5; done
orphans=$(cat "$work/pids")
kill -KILL "$running"
wait "$running" || true
# shellcheck disable=SC2086 # one word per pid
expect "KILL: the killed run's SQL*Plus runs on" "$orphans" "$(alive $orphans)"
expect "KILL: it left its files" "yes" "$([ -n "$(leftovers)" ] && echo yes)"
expect "KILL: the next run succeeds" "0" "$(job noncdb)"
expect "KILL: and removes what the killed run left" "" "$(leftovers)"
for pid in $orphans; do kill -KILL "$pid" 2>/dev/null || true; done
orphans=""
fi

# A data directory that is not the job's own.
if scenario foreign; then
chown 65534 "$work/data"
expect "a data directory owned by another user is refused" "1" "$(job noncdb)"
expect "with a reason" "yes" "$(grep -q 'refusing' "$work/stderr" && echo yes || echo no)"
fi
finish
