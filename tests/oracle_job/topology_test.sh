#!/bin/sh
# The report job's SQL on the topologies production sites run, through the
# stand-in for SQL*Plus (sqlplus-standin, which reads the scripts by
# SQL*Plus's rules and answers from databases of each kind): the role of a
# mounted database read with an administrative login (role.sql), before and
# after a switchover; RAC, with pluggable databases open on another
# instance; the states DBA_PDBS gives; a login through one PDB's service;
# what a run asks of the database with 1, 30 and 300 PDBs; and a query that
# hangs late in the run. It checks the files reports.sql spools, then, given
# the build directory and run as root, the whole job on them: the state it
# publishes and the records it keeps.
#   topology_test.sh SOURCE_DIR [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$1 build=${2:-}
. "$here/../support/expect.sh"
work=$(mktemp -d /tmp/topology_test.XXXXXX)
sql=$source/oracle_job/sql
standin=$here/sqlplus-standin
trap 'rm -rf "$work"' EXIT

# run KIND LOGIN SCRIPT ARGUMENT...: the stand-in's SQL*Plus session on a
# database of KIND, its output in $work/output; prints its exit status.
run() {
  kind=$1 login=$2 script=$3
  shift 3
  status=0
  STANDIN_SCENARIO="ORCL=$kind" ORACLE_SID=ORCL NLS_LANG=AMERICAN_AMERICA.AL32UTF8 \
    python3 "$standin" -S -L "$login" "@$script" "$@" >"$work/output" 2>&1 </dev/null || status=$?
  echo "$status"
}
# reports KIND [NAME=VALUE...]: reports.sql as the job runs it, its files
# in $work/KIND; prints the exit status.
reports() {
  kind=$1
  shift
  rm -rf "${work:?}/$kind" && mkdir "$work/$kind"
  status=0
  env "$@" STANDIN_SCENARIO="ORCL=$kind" ORACLE_SID=ORCL NLS_LANG=AMERICAN_AMERICA.AL32UTF8 \
    python3 "$standin" -S -L / "@$sql/reports.sql" - "$work/$kind" "$sql" >"$work/output" 2>&1 </dev/null ||
    status=$?
  echo "$status"
}
# spooled FILE: FILE's lines joined by '/'.
spooled() { tr '\n' '/' <"$1" | sed 's,/$,,'; }
# whole FILE: yes when FILE ends with its last line, END OF REPORT or REM
# END OF LIST.
whole() {
  case $(tail -n 1 "$1" 2>/dev/null) in
  "END OF REPORT" | "REM END OF LIST") echo yes ;;
  *) echo no ;;
  esac
}

# Role from the database. A mounted database refuses the monitoring user
# (ORA-01033), a primary as a standby; an administrative login (SYSDG)
# reads V$DATABASE there with role.sql. A switchover swaps the roles: the
# same SID answers as the other role.
while IFS='|' read -r label kind expected; do
  mkdir -p "$work/role.$kind"
  expect "role.sql, $label: read as SYSDG" "0 $expected/END OF REPORT" \
    "$(run "$kind" "/ as sysdg" "$sql/role.sql" "$work/role.$kind") $(spooled "$work/role.$kind/role.txt")"
done <<'CASES'
a mounted primary|mountedprimary|ORCL,PRIMARY,MOUNTED,ORCL,MOUNTED
a mounted physical standby|standby|ORCL,PHYSICAL STANDBY,MOUNTED,ORCL,MOUNTED
an open standby|standbyopen|ORCL,PHYSICAL STANDBY,READ ONLY WITH APPLY,ORCL,OPEN
the primary before the switchover|noncdb|ORCL,PRIMARY,READ WRITE,ORCL,OPEN
CASES
expect "a mounted primary: the monitoring user gets ORA-01033, and nothing is spooled" "1 yes no" \
  "$(reports mountedprimary) $(grep -q '^ORA-01033:' "$work/output" && echo yes) $([ -e "$work/mountedprimary/database.txt" ] && echo yes || echo no)"
expect "an open standby: its role and the session's" "0 PHYSICAL STANDBY,READ ONLY WITH APPLY ORCL,PHYSICAL STANDBY,READ ONLY WITH APPLY,NO,ORCL,ORCL" \
  "$(reports standbyopen) $(head -n 1 "$work/standbyopen/database.txt") $(head -n 1 "$work/standbyopen/session.txt")"

# RAC: the session on ORCL1. PDB2 is open on ORCL2 alone, PDB3 on neither,
# PDB4 RESTRICTED here: each PDB's mode on each instance, which instance is
# this one, and the containers read here (the root and PDB1).
expect "RAC: reports.sql succeeds" "0" "$(reports racremote)"
expect "RAC: the instances" "1,ORCL1,db1,OPEN/2,ORCL2,db2,OPEN/END OF REPORT" "$(spooled "$work/racremote/instances.txt")"
expect "RAC: the session's instance and container" "CDB1,PRIMARY,READ WRITE,YES,CDB\$ROOT,ORCL1" \
  "$(head -n 1 "$work/racremote/session.txt")"
expect "RAC: each PDB on each instance, with its status and whether it is this one" \
  "3,PDB1,NORMAL,1,ORCL1,READ WRITE,NO,YES/3,PDB1,NORMAL,2,ORCL2,READ WRITE,NO,NO/4,PDB2,NORMAL,1,ORCL1,MOUNTED,,YES/4,PDB2,NORMAL,2,ORCL2,READ WRITE,NO,NO/5,PDB3,NORMAL,1,ORCL1,MOUNTED,,YES/5,PDB3,NORMAL,2,ORCL2,MOUNTED,,NO/6,PDB4,NORMAL,1,ORCL1,READ WRITE,YES,YES/6,PDB4,NORMAL,2,ORCL2,READ WRITE,NO,NO/END OF REPORT" \
  "$(spooled "$work/racremote/pdbs.txt")"
expect "RAC: the containers read here" "1 CDB\$ROOT/3 PDB1" \
  "$(grep '^@' "$work/racremote/containers.sql" | cut -d ' ' -f 2- | tr '\n' '/' | sed 's,/$,,')"
expect "RAC: containers.txt as before" "PDB2,ORCL1,MOUNTED,/PDB2,ORCL2,READ WRITE,NO" \
  "$(grep '^PDB2,' "$work/racremote/containers.txt" | tr '\n' '/' | sed 's,/$,,')"

# The states DBA_PDBS gives: a new PDB, an unplugged one, a refreshable
# clone refreshing, one relocating.
expect "PDB states: reports.sql succeeds" "0" "$(reports pdbstates)"
expect "PDB states: as the database gives them" \
  "PDB1,NORMAL,READ WRITE/PDB2,NORMAL,READ WRITE/PDB3,NEW,MOUNTED/PDB4,UNPLUGGED,MOUNTED/PDB5,REFRESHING,MOUNTED/PDB6,RELOCATING,READ WRITE" \
  "$(sed '$d' "$work/pdbstates/pdbs.txt" | cut -d, -f 2,3,6 | tr '\n' '/' | sed 's,/$,,')"

# A login through one PDB's service: the session says it is in PDB1, and
# reads that one alone.
expect "PDB service: reports.sql succeeds" "0" "$(reports pdbservice)"
expect "PDB service: the session's container is PDB1" "PDB1" \
  "$(head -n 1 "$work/pdbservice/session.txt" | cut -d, -f 5)"
expect "PDB service: PDB1 alone is read, and named" "3 PDB1 \"PDB1:USERS\"" \
  "$(grep '^@' "$work/pdbservice/containers.sql" | cut -d ' ' -f 2-) $(grep -o '^"PDB1:USERS"' "$work/pdbservice/usage.3.csv")"

# Each stage bounded, each result kept: the last container's storage query
# hangs. Every file spooled before it is whole: the state of the
# containers, the list, the other containers' reports.
mkdir "$work/latehang"
STANDIN_SCENARIO=ORCL=latehang ORACLE_SID=ORCL NLS_LANG=AMERICAN_AMERICA.AL32UTF8 \
  python3 "$standin" -S -L / "@$sql/reports.sql" - "$work/latehang" "$sql" >"$work/output" 2>&1 </dev/null &
hung=$!
waited=0
while [ "$(whole "$work/latehang/info.4.csv")" = no ] && [ "$waited" -lt 600 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
sleep 0.5
expect "late hang: still running, stopped here" "yes" "$(kill "$hung" 2>/dev/null && echo yes)"
wait "$hung" 2>/dev/null || true
expect "late hang: every stage before it is whole" \
  "yes yes yes yes yes yes yes yes yes yes yes yes yes yes" \
  "$(for file in database.txt session.txt instances.txt containers.txt pdbs.txt containers.sql \
    usage.1.csv info.1.csv storage.1.txt usage.3.csv info.3.csv storage.3.txt usage.4.csv info.4.csv; do
    whole "$work/latehang/$file"
  done | tr '\n' ' ' | sed 's/ $//')"
expect "late hang: the hung stage is not" "no" "$(whole "$work/latehang/storage.4.txt")"

# A monitoring user made before pdbs.txt was read (no READ on DBA_PDBS):
# that file holds the error, and the reports are read all the same.
mkdir "$work/state"
expect "older grants: the monitoring user made as SYSDBA" "0" \
  "$(STANDIN_STATE="$work/state" run noncdb "/ as sysdba" "$sql/monitoring_user.sql" "OPS\$$(id -un | tr '[:lower:]' '[:upper:]')" EXTERNALLY)"
sed -i '/"SYS.DBA_PDBS",/d' "$work/state/ORCL.json"
expect "older grants: reports.sql succeeds, pdbs.txt says why it is empty, the reports are whole" \
  "0 ORA-00942: table or view does not exist/END OF REPORT yes yes" \
  "$(reports noncdb STANDIN_STATE="$work/state") $(grep -v '^ERROR' "$work/noncdb/pdbs.txt" | grep . | tr '\n' '/' | sed 's,/$,,') $(whole "$work/noncdb/usage.0.csv") $(whole "$work/noncdb/storage.0.txt")"

# What a run asks of the database: statements and the rows of the views
# they read, counted by the stand-in, with 1, 30 and 300 PDBs. Each
# container costs the same statements over its own rows: the totals grow by
# the same step with each PDB, and no statement of a container reads more
# with 300 PDBs than with 1.
for count in 1 30 300; do
  expect "$count PDBs: reports.sql succeeds" "0" "$(reports "pdbs$count" STANDIN_COUNT="$work/counts.$count")"
done
# totals N: "STATEMENTS ROWS" of the run with N PDBs.
totals() { tail -n 1 "$work/counts.$1" | cut -d ' ' -f 2-; }
# most N: the most rows one statement read in a PDB, with N PDBs.
most() {
  awk 'NR > 1 && $1 > 2 && $3 - rows > most { most = $3 - rows } { rows = $3 } END { print most }' "$work/counts.$1"
}
# shellcheck disable=SC2046 # the six figures, as words
set -- $(totals 1) $(totals 30) $(totals 300)
expect "statements: the same number for each more PDB" "$((($3 - $1) / 29)) $((($3 - $1) / 29))" \
  "$((($3 - $1) / 29)) $((($5 - $3) / 270))"
expect "statements: 1, 30, 300 PDBs" "23 226 2116" "$1 $3 $5"
expect "rows: the same number for each more PDB (five tablespaces each)" "$((($4 - $2) / 29)) $((($4 - $2) / 29))" \
  "$((($4 - $2) / 29)) $((($6 - $4) / 270))"
expect "rows: no statement in a PDB reads more with 300 PDBs than with 1" "$(most 1)" "$(most 300)"

# The whole job on these topologies (the job's own harness: a private mount
# namespace with its data directory on /tmp/oracle).
rm -rf "$work"
trap - EXIT
if [ -z "$build" ]; then
  echo "skip the whole job: no build directory given"
  finish
  exit
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skip the whole job: needs root for a private mount namespace"
  finish
  exit
fi
sql_failures=$failures
set -- "$build" "$source"
. "$here/job_harness.sh"
failures=$sql_failures
# record DATABASE CONTAINER FIELD...: those fields of its state record
# (1 DATABASE ... 6 REASON, 7 ROLE, 8 SINCE_STATE, 9 INSTANCE, 10 MODES,
# 11 PDB_STATUS, 12 REPORTS), counted from the end so that a REASON with a
# comma counts as one; joined by '|', quotes off.
record() {
  database=$1 container=$2
  shift 2
  grep -F "\"$database\",\"$container\"," "$work/data/databases.csv" | awk -F, -v wanted="$*" '
    { n = split(wanted, field, " "); line = ""
      for (i = 1; i <= n; i++) {
        k = field[i] + 0
        if (k <= 5) value = $k
        else if (k == 6) { value = $6; for (j = 7; j <= NF - 6; j++) value = value "," $j }
        else value = $(NF - 12 + k)
        gsub(/"/, "", value); line = line (i > 1 ? "|" : "") value }
      print line }'
}
counted() { names | tr ' ' '\n' | grep -c "$1" || true; }

# A mounted primary: read open once, then mounted (a failed open after
# patching). Named in STANDBY_SIDS or not, it is a primary down: FAILED,
# its records kept, the job fails.
expect "job, mounted primary: first read open" "0 PRIMARY" \
  "$(job "ORCL=noncdb" TOTAL_LIMIT=maxbytes) $(record ORCL '' 7)"
for variables in "" "STANDBY_SIDS=ORCL"; do
  # shellcheck disable=SC2086
  expect "job, mounted primary ${variables:-not named}: FAILED, its role remembered, its records kept" \
    "1 FAILED|PRIMARY 5" \
    "$(job "ORCL=mountedprimary" TOTAL_LIMIT=maxbytes $variables) $(record ORCL '' 3 7) $(counted '')"
done

# A switchover: the primary becomes a mounted standby. Without its role
# read now it stays a primary down; role.txt (role.sql as SYSDG) says it
# is a standby, and it is skipped, SINCE_STATE counting from then.
job "ORCL=noncdb" TOTAL_LIMIT=maxbytes >/dev/null
expect "job, switchover: the new standby SKIPPED with its role" "0 SKIPPED|PHYSICAL STANDBY" \
  "$(job "ORCL=standby" TOTAL_LIMIT=maxbytes) $(record ORCL '' 3 7)"
job "ORCL=noncdb" TOTAL_LIMIT=maxbytes >/dev/null
expect "job, switchover without role.txt (no SYSDG login): FAILED as the primary last read" "1 FAILED|PRIMARY" \
  "$(job "ORCL=standby" TOTAL_LIMIT=maxbytes STANDBY_SIDS=ORCL STANDIN_NO_SYSDG=1) $(record ORCL '' 3 7)"
expect "job, switchover back: the standby opened as the primary is read" "0 OK|PRIMARY|0" \
  "$(job "ORCL=noncdb" TOTAL_LIMIT=maxbytes) $(record ORCL '' 3 7 8)"

# RAC, the job on ORCL1: PDB2 open on ORCL2 alone is read there, not a
# failure here (ORCL2's node reports it); PDB3 closed on both is; PDB4
# RESTRICTED here is read on ORCL2.
rm -f "$work/data/databases.csv"
expect "job, RAC: the job succeeds" "0" "$(job "ORCL=racremote" TOTAL_LIMIT=maxbytes)"
expect "job, RAC: the session's instance" "OK|PRIMARY|ORCL1" "$(record ORCL '' 3 7 9)"
while IFS='|' read -r pdb expected; do
  expect "job, RAC: $pdb" "$expected" "$(record ORCL "$pdb" 3 6 10 11 12)"
done <<'CASES'
PDB1|READ WRITE||ORCL1=READ WRITE ORCL2=READ WRITE|NORMAL|YES
PDB2|READ WRITE|PDB2 is MOUNTED on ORCL1, READ WRITE on ORCL2, whose node reports it|ORCL1=MOUNTED ORCL2=READ WRITE|NORMAL|NO
PDB3|MOUNTED|PDB3 is MOUNTED on every instance; its tablespaces are not in the reports|ORCL1=MOUNTED ORCL2=MOUNTED|NORMAL|YES
PDB4|READ WRITE|PDB4 is READ WRITE RESTRICTED on ORCL1, READ WRITE on ORCL2, whose node reports it|ORCL1=READ WRITE RESTRICTED ORCL2=READ WRITE|NORMAL|NO
CASES

# The states DBA_PDBS gives, and a login through one PDB's service.
expect "job, PDB states: each one's status" "NEW|MOUNTED UNPLUGGED|MOUNTED REFRESHING|MOUNTED RELOCATING|READ WRITE" \
  "$(job "ORCL=pdbstates" TOTAL_LIMIT=maxbytes >/dev/null; for pdb in PDB3 PDB4 PDB5 PDB6; do record ORCL "$pdb" 11 3; done | tr '\n' ' ' | sed 's/ $//')"
expect "job, PDB service: said in the state report" \
  "0 OK|logged in through the service of the pluggable database PDB1: that one alone is read" \
  "$(job "ORCL=pdbservice" TOTAL_LIMIT=maxbytes) $(record ORCL '' 3 6)"

# A late hang: PDB2's storage query (the last one) never ends, SQL*Plus is
# ended at its limit. The records spooled whole by then, every container's
# (TOTAL_LIMIT=maxbytes needs no storage figures), are published, and the
# job says it read the database in part.
job "ORCL=cdb" TOTAL_LIMIT=maxbytes >/dev/null
before=$(counted '')
expect "job, late hang: the job fails, saying so" "1 yes" \
  "$(job "ORCL=latehang" TOTAL_LIMIT=maxbytes SQLPLUS_TIMEOUT=3) $(said 'database ORCL: read in part: SQL\*Plus failed (status 124): no answer within 3 s; the records spooled whole are published')"
expect "job, late hang: the database read in part, its containers read" \
  "OK|read in part: SQL*Plus failed (status 124): no answer within 3 s READ WRITE" \
  "$(record ORCL '' 3 6) $(record ORCL PDB2 3)"
expect "job, late hang: every record published" "$before" "$(counted '')"
expect "job, late hang: the usage report was replaced by this run" "yes" \
  "$([ "$(stat -c %Y "$work/data/storeusage.csv")" -ge "$(($(date +%s) - 30))" ] && echo yes)"
finish
