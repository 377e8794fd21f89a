#!/bin/sh
# Reads every SQL*Plus script of the report job as SQL*Plus does (the
# reader of tests/oracle_job/sqlplus-standin: a command line that ends in '-'
# goes on, substitution variables, PROMPT, SET, DEFINE, WHENEVER, SPOOL,
# @@) and runs each SQL statement and PL/SQL block it would send through an
# Oracle PL/SQL grammar (check.js). The grammar comes from npm, pinned in
# package-lock.json; it is installed with npm ci into this folder's
# node_modules when missing. Exits 77 (skipped) without node and npm.
#   check_scripts.sh SOURCE_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$1
reader=$source/tests/oracle_job/sqlplus-standin
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are missing"; exit 77; }
if [ ! -d "$here/node_modules/antlr4ts-sql" ]; then
  (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund) || { echo "npm ci failed"; exit 1; }
fi
status=0
statements=$(mktemp)
trap 'rm -f "$statements"' EXIT
# Each script with the arguments the job gives it, and the values its own
# queries would define (COLUMN NEW_VALUE), one set per line. One node run
# parses them all (the parser learns as it goes: one run is much faster).
while read -r script values; do
  [ -n "$script" ] || continue
  # shellcheck disable=SC2086
  python3 "$reader" --statements "$source/oracle_job/sql/$script" $values >>"$statements" || status=1
done <<'SCRIPTS'
reports.sql 1=- 2=/tmp/oracle/.run/ORCL 3=/usr/share/oracle-tablespace-reports/sql
reports.sql 1=ORCL 2=/tmp/oracle/.run/ORCL 3=/usr/share/oracle-tablespace-reports/sql
container.sql 1=3 2=PDB1 qualifier=- directory=/tmp/oracle/.run/ORCL enter=enter_container
container.sql 1=0 2=ORCL qualifier=ORCL directory=/tmp/oracle/.run/ORCL enter=enter_database
storage.sql 1=3 directory=/tmp/oracle/.run/ORCL
role.sql 1=/tmp/oracle/.run/ORCL
check.sql
monitoring_user.sql 1=C##TABLESPACE_MONITOR 2=WALLET container_clause=CONTAINER=ALL profile=C##TABLESPACE_MONITOR identified=BY"K7Q2ZP0M4"
monitoring_user.sql 1=OPS$ORACLE 2=EXTERNALLY container_clause= profile=TABLESPACE_MONITOR identified=EXTERNALLY
SCRIPTS
node "$here/check.js" <"$statements" || status=1
# Every script is read above (usage.sql, info.sql, files.sql and the two
# enter_ scripts through container.sql, settings.sql through the others).
for file in "$source"/oracle_job/sql/*.sql; do
  case $(basename "$file") in
  reports.sql | container.sql | monitoring_user.sql | settings.sql | usage.sql | info.sql | storage.sql) ;;
  files.sql | enter_container.sql | enter_database.sql | role.sql | check.sql) ;;
  *) echo "FAIL $(basename "$file") is not read by this check"; status=1 ;;
  esac
done
exit $status
