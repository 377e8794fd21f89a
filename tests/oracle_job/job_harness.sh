#!/bin/sh
# Sourced by the report job's tests (job_test.sh and the others beside it):
# a throwaway directory with the built programs, the job, its SQL and the
# stand-in for SQL*Plus (sqlplus-standin, which reads the scripts by
# SQL*Plus's rules and answers from databases of each kind), and the helpers
# that run the job on a data directory bound on /tmp/oracle in a private
# mount namespace. The sourcing script sets here to its own directory and
# passes BUILD_DIR SOURCE_DIR as its arguments; exits 77 (skipped) when not
# root.
# shellcheck disable=SC2034 # what the sourcing test uses
# shellcheck disable=SC2154 # here is the sourcing test's
set -eu
[ "$(id -u)" -eq 0 ] || { echo "needs root for a private mount namespace"; exit 77; }
. "$here/../support/expect.sh"
built=$1 source=$2
work=$(mktemp -d /var/tmp/job_test.XXXXXX)
orphans=""
trap 'for pid in $orphans; do kill -KILL "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
# Everything the job runs is copied out of the source tree, which may lie
# under the /tmp that the namespace hides.
mkdir "$work/bin" "$work/data" "$work/sql" "$work/lib" "$work/home1" "$work/home2"
for program in storelist storeusage storedetail reportcell; do cp "$built/$program/$program" "$work/bin/"; done
cp "$built/oracle_job/oracle-tablespace-reports" "$work/bin/"
cp "$here/sqlplus-standin" "$work/bin/sqlplus"
cp "$source/oracle_job/sql/"*.sql "$work/sql/"
cp "$built/reportjob/reportjob" "$work/lib/"
for home in home1 home2; do
  mkdir -p "$work/$home/bin" "$work/$home/sqlplus/admin"
  cp "$here/sqlplus-standin" "$work/$home/bin/sqlplus"
done
chmod 755 "$work" "$work/data"
environment() {
  echo env PATH="$work/bin:/usr/bin:/bin" ORACLE_SID=ORCL ORACLE_REPORTS_SQL_DIR="$work/sql" ORACLE_REPORTS_PROGRAM_DIR="$work/lib" \
    ORACLE_REPORTS_SETTINGS="$work/settings" ORATAB="$work/oratab" STANDIN_PIDS="$work/pids"
}
in_data() {
  # shellcheck disable=SC2046
  "$here/../../scripts/with-data-dir.sh" "$work/data" $(environment) "$@"
}
job() {  # SCENARIO [VARIABLE=VALUE...]: runs the job; its status, stderr in $work/stderr
  scenario=$1
  shift
  : >"$work/pids"
  if in_data env STANDIN_SCENARIO="$scenario" "$@" oracle-tablespace-reports 2>"$work/stderr"; then
    echo 0
  else
    echo $?
  fi
}
said() { grep -q -e "$1" "$work/stderr" && echo yes || cat "$work/stderr"; }
alive() { for pid; do case $(ps -o stat= -p "$pid" 2>/dev/null) in "" | Z*) ;; *) echo "$pid" ;; esac; done; }
leftovers() {
  find "$work/data" -mindepth 1 -maxdepth 1 ! -name storeusage.csv ! -name tablespace_info.csv ! -name databases.csv ! -name storage.csv \
    ! -name .lock -printf '%f\n'
}
names() {
  in_data storelist | grep -o '"{#TABLESPACE}":"[^"]*"' | sed 's/^"{#TABLESPACE}":"//; s/"$//' | tr '\n' ' ' | sed 's/ $//'
}
