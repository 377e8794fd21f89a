#!/bin/sh
# A DBA's first run, with the stand-in for SQL*Plus keeping each database's
# users, profiles and grants between runs (STANDIN_STATE) and checking the
# job's login as Oracle would: monitoring_user.sql run twice on a database
# that is not a container database (operating-system authentication) and on
# a container database (a common C## user, its password set with SQL*Plus's
# PASSWORD command and kept in a wallet), what Oracle refuses, then the
# job's first run with that user; on RAC, each instance's Oracle home from
# oratab by the database's name, and the names each setting gives. Run by
# ctest with the build directory and the source directory. Exits 77
# (skipped) when not root.
#   first_run_test.sh BUILD_DIR SOURCE_DIR
# shellcheck disable=SC2154 # work, built and source come from job_harness.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/job_harness.sh"
mkdir "$work/state" "$work/tns" "$work/wallet"
chmod 700 "$work/wallet"

# sysdba SID KIND SCRIPT [ARG...]: runs SCRIPT as SYSDBA; its output and status.
sysdba() {
  sid=$1 kind=$2 script=$3
  shift 3
  # shellcheck disable=SC2046
  env $(environment) NLS_LANG=AMERICAN_AMERICA.AL32UTF8 STANDIN_STATE="$work/state" ORACLE_SID="$sid" \
    STANDIN_SCENARIO="$kind" sqlplus -S "/ as sysdba" "@$script" "$@" 2>&1 && echo "status 0" || echo "status $?"
}
# refusal: the ORA- lines and the status of sysdba's output, on one line.
refusal() { grep -e '^ORA-' -e '^status' | tr '\n' ' ' | sed 's/ $//'; }
user_script=$work/sql/monitoring_user.sql
# The job runs as root here: its operating-system authenticated user is OPS$ROOT.
monitor='OPS$ROOT'

# A database that is not a container database, operating-system authentication.
expect "non-CDB: the job cannot log in before the user exists" "yes" \
  "$([ "$(job noncdb STANDIN_STATE="$work/state")" = 1 ] && said 'ORA-01017: invalid username/password')"
expect "non-CDB: the first run creates the user" "status 0" "$(sysdba ORCL noncdb "$user_script" "$monitor" EXTERNALLY)"
expect "non-CDB: a second run succeeds" "status 0" "$(sysdba ORCL noncdb "$user_script" "$monitor" EXTERNALLY)"
expect "non-CDB: the job's first run as that user" "0" "$(job noncdb STANDIN_STATE="$work/state")"
expect "non-CDB: both reports, the names as the database has them" "SYSAUX SYSTEM TEMP UNDOTBS1 USERS READ ONLY" \
  "$(names) $(in_data storedetail USERS)"

# What Oracle refuses, and the stand-in with it.
printf 'WHENEVER SQLERROR EXIT FAILURE\n%s;\nEXIT\n' \
  'CREATE PROFILE TABLESPACE_MONITOR LIMIT PASSWORD_LIFE_TIME UNLIMITED' >"$work/profile.sql"
printf 'WHENEVER SQLERROR EXIT FAILURE\nCREATE USER %s IDENTIFIED EXTERNALLY;\nEXIT\n' "$monitor" >"$work/user.sql"
printf 'WHENEVER SQLERROR EXIT FAILURE\nCREATE USER %s IDENTIFIED BY "x" CONTAINER = ALL;\nEXIT\n' 'OPS$ORACLE' \
  >"$work/common.sql"
while IFS='|' read -r label sid kind script expected; do
  expect "refused: $label" "$expected" "$(sysdba "$sid" "$kind" "$work/$script" | refusal)"
done <<'CASES'
a profile that exists|ORCL|noncdb|profile.sql|ORA-02379: profile TABLESPACE_MONITOR already exists status 1
a user that exists|ORCL|noncdb|user.sql|ORA-01920: user name 'OPS$ROOT' conflicts with another user or role name status 1
a common user without C##|CDB1|cdb|common.sql|ORA-65096: invalid common user or role name status 1
CASES
expect "refused: a second argument other than EXTERNALLY or WALLET" "ORA-20000: the second argument is EXTERNALLY or WALLET, not PASSWORD status 1" \
  "$(sysdba ORCL noncdb "$user_script" "$monitor" PASSWORD | refusal)"

# A container database: OPS$ORACLE is refused as Oracle refuses it; a
# common user with a wallet.
expect "CDB: OPS\$ORACLE is refused" "ORA-65096: invalid common user or role name status 1" \
  "$(sysdba CDB1 cdb "$user_script" 'OPS$ORACLE' EXTERNALLY | refusal)"
expect "CDB: the first run creates the common user" "status 0" \
  "$(sysdba CDB1 cdb "$user_script" 'C##TABLESPACE_MONITOR' WALLET)"
expect "CDB: a second run succeeds" "status 0" "$(sysdba CDB1 cdb "$user_script" 'C##TABLESPACE_MONITOR' WALLET)"
printf 'PASSWORD C##TABLESPACE_MONITOR\nEXIT\n' >"$work/password.sql"
expect "CDB: the wallet's password set with PASSWORD" "Changing password for C##TABLESPACE_MONITOR/Password changed/status 0" \
  "$(printf 'Wallet-Pass1\nWallet-Pass1\n' | sysdba CDB1 cdb "$work/password.sql" | tr '\n' '/' | sed 's,/$,,')"
# The wallet (mkstore's or orapki's credential, here the stand-in's file),
# sqlnet.ora and tnsnames.ora in TNS_ADMIN, the alias on the root's service.
echo 'CDB1_MONITOR C##TABLESPACE_MONITOR Wallet-Pass1' >"$work/wallet/standin-credentials"
cat >"$work/tns/sqlnet.ora" <<EOF
WALLET_LOCATION = (SOURCE = (METHOD = FILE) (METHOD_DATA = (DIRECTORY = $work/wallet)))
SQLNET.WALLET_OVERRIDE = TRUE
EOF
cat >"$work/tns/tnsnames.ora" <<'EOF'
CDB1_MONITOR =
  (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost)(PORT = 1521))
    (CONNECT_DATA = (SERVICE_NAME = CDB1)))
CDB1_PDB1 =
  (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost)(PORT = 1521))
    (CONNECT_DATA = (SERVICE_NAME = PDB1)))
EOF
echo 'CDB1_PDB1 C##TABLESPACE_MONITOR Wallet-Pass1' >>"$work/wallet/standin-credentials"
wallet="STANDIN_STATE=$work/state ORACLE_SID=CDB1 TNS_ADMIN=$work/tns"
# shellcheck disable=SC2086
expect "CDB: the job's first run through the wallet" "0" "$(job cdb $wallet ORACLE_CONNECT=/@CDB1_MONITOR)"
expect "CDB: every open container's tablespaces (CONTAINER_DATA)" "17 CDB-ROOT:SYSTEM PDB1:USERS PDB2:USERS" \
  "$(in_data storelist | tr '{' '\n' | grep -c TABLESPACE) $(in_data storelist | grep -o -e 'CDB-ROOT:SYSTEM' -e 'PDB1:USERS' -e 'PDB2:USERS' | tr '\n' ' ' | sed 's/ $//')"
expect "CDB: a third run of the script keeps the wallet's password" "status 0" \
  "$(sysdba CDB1 cdb "$user_script" 'C##TABLESPACE_MONITOR' WALLET)"
# shellcheck disable=SC2086
expect "CDB: and the job still logs in" "0" "$(job cdb $wallet ORACLE_CONNECT=/@CDB1_MONITOR)"
# shellcheck disable=SC2086
expect "CDB: an alias to a PDB's service reports that PDB alone" "0 PDB1:SYSTEM PDB1:USERS" \
  "$(job cdb $wallet ORACLE_CONNECT=/@CDB1_PDB1) $(names | tr ' ' '\n' | grep -e SYSTEM -e USERS | tr '\n' ' ' | sed 's/ $//')"
# shellcheck disable=SC2086
expect "CDB: the alias must be in TNS_ADMIN's tnsnames.ora" "yes" \
  "$([ "$(job cdb $wallet ORACLE_CONNECT=/@ELSEWHERE)" = 1 ] && said 'ORA-12154')"
mv "$work/tns/sqlnet.ora" "$work/tns/sqlnet.off"
# shellcheck disable=SC2086
expect "CDB: without the wallet in sqlnet.ora the login is refused" "yes" \
  "$([ "$(job cdb $wallet ORACLE_CONNECT=/@CDB1_MONITOR)" = 1 ] && said 'ORA-01017')"
mv "$work/tns/sqlnet.off" "$work/tns/sqlnet.ora"

# RAC: oratab names the database (ORCL), the instance's SID is ORCL1 (ORCL_1
# on RAC One Node); its home is found by the database's name, not taken from
# ORACLE_HOME (another home here, whose login fails as a real one would).
printf 'ORCL:%s:N\n' "$work/home2" >"$work/oratab"
for instance in ORCL1 ORCL_1; do
  expect "RAC: instance $instance runs with the home oratab gives ORCL" "0" \
    "$(job noncdb ORACLE_SID=$instance ORACLE_HOME="$work/home1" STANDIN_HOME="$instance:$work/home2")"
done
expect "RAC: one database, names unqualified" "SYSAUX SYSTEM TEMP UNDOTBS1 USERS" "$(names)"
rm "$work/oratab"

# Names stay when a database is added: SID=- keeps one database's names
# unqualified, SID=QUALIFIER names another whatever its instance.
while IFS='|' read -r sids expected; do
  job noncdb ORACLE_SIDS="$sids" >/dev/null
  expect "ORACLE_SIDS=\"$sids\": the names" "$expected" "$(names | tr ' ' '\n' | grep USERS | tr '\n' ' ' | sed 's/ $//')"
done <<'CASES'
ORCL1=ORCL|ORCL:USERS
ORCL=- SALES|USERS SALES:USERS
ORCL=- SALES1=SALES|USERS SALES:USERS
CASES
job noncdb ORACLE_SIDS='ORCL=- SALES' >/dev/null
expect "the unqualified database down: the job fails" "1" "$(job 'ORCL=down SALES=localtemp' ORACLE_SIDS='ORCL=- SALES')"
expect "and keeps its last good records, not the other's" "50.00 READ ONLY 62914560 no" \
  "$(in_data storeusage USERS pctfree) $(in_data storedetail USERS) $(in_data storeusage SALES:LTEMP used) $(names | tr ' ' '\n' | grep -q -x LTEMP && echo yes || echo no)"
expect "a qualifier that is not a name is refused" "yes" \
  "$([ "$(job noncdb ORACLE_SIDS='ORCL=A:B')" = 1 ] && said 'database ORCL: a qualifier of letters')"
finish
