#!/bin/sh
# A new DBA's likely mistakes, each as the job and its setup check
# (oracle-tablespace-reports --check) meet them: in a private mount
# namespace with a fresh /tmp, /run, /etc/tmpfiles.d and /etc/cron.d (the
# job's tmpfiles.d entry naming the system user daemon as the job's user),
# agent configurations of the test's own (ZABBIX_ETC), and the stand-in
# sqlplus keeping the monitoring user (STANDIN_STATE). A correct setup: every
# link holds, status 0. Then root runs the job by hand on a fresh host, and
# while /tmp/oracle is the job user's; a directory made by another user; a
# SID that oratab does not list; no Oracle home; a monitoring user made by
# an earlier monitoring_user.sql; an agent that does not read the agent
# file: each refused or failed with its cause and fix, the check naming the
# same link. Exits 77 (skipped) when not root.
#   setup_test.sh BUILD_DIR SOURCE_DIR
# shellcheck disable=SC2154 # work, built and source come from job_harness.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/job_harness.sh"
command -v systemd-tmpfiles >/dev/null || { echo "no systemd-tmpfiles (Debian's systemd package)"; exit 77; }
installed() { command -v "$1" >/dev/null || [ -x "/usr/sbin/$1" ]; }
installed zabbix_agentd || { echo "no zabbix_agentd (Debian's zabbix-agent): the check fails without an agent"; exit 77; }
user=daemon
cp "$built/host-setup" "$work/lib/"
mkdir "$work/state" "$work/etc" "$work/zabbix" "$work/zabbix/agentd.d" "$work/zabbix/agent2.d"
printf 'ORCL:%s:N\n' "$work/home1" >"$work/oratab"
echo 'TOTAL_LIMIT=storage' >"$work/settings"
sed "s/@REPORTS_USER@/$user/; s/@REPORTS_GROUP@/zabbix/" "$source/oracle_job/oracle-tablespace-reports.tmpfiles.in" \
  >"$work/etc/oracle-tablespace-reports.conf"
echo "*/5 * * * * $user oracle-tablespace-reports" >"$work/etc/cron"
# A cron to read the line (the check looks for one on PATH).
printf '#!/bin/sh\n' >"$work/bin/cron"
chmod 755 "$work/bin/cron"
for agent in agentd agent2; do
  echo "Include=$work/zabbix/$agent.d/*.conf" >"$work/zabbix/zabbix_$agent.conf"
  echo 'UserParameter=oracle.tablespace.discovery,storelist' >"$work/zabbix/$agent.d/userparameter_oracle_tablespace.conf"
done
# What host-setup recorded of the links it made.
mkdir "$work/host-setup"
echo "$work/zabbix/agentd.d/userparameter_oracle_tablespace.conf" >"$work/host-setup/agent-links"
: >"$work/pids"
chmod -R a+rX "$work"
chmod a+w "$work/pids"
# The directory as the tmpfiles.d entry makes it: the agent's group's where
# there is one.
if getent group zabbix >/dev/null; then made="group zabbix, mode 2750"; else made="group root, mode 755"; fi

# The monitoring user of the job's user, OPS$DAEMON, as monitoring_user.sql makes it.
# shellcheck disable=SC2046
env $(environment) NLS_LANG=AMERICAN_AMERICA.AL32UTF8 STANDIN_STATE="$work/state" STANDIN_SCENARIO=noncdb \
  sqlplus -S "/ as sysdba" "@$work/sql/monitoring_user.sql" 'OPS$DAEMON' EXTERNALLY >/dev/null
chmod a+r "$work/state/ORCL.json"

# setup.sh SETUP AS [VARIABLE=VALUE...] -- COMMAND...: in its own namespace,
# /tmp laid out by SETUP, COMMAND run as AS; its output in $WORK/out, its
# status printed.
cat >"$work/setup.sh" <<'SETUP'
set -u
for place in /tmp /run /etc/tmpfiles.d /etc/cron.d; do mount -t tmpfs -o mode=755 tmpfs "$place"; done
chmod 1777 /tmp
cp "$WORK/etc/oracle-tablespace-reports.conf" /etc/tmpfiles.d/
cp "$WORK/etc/cron" /etc/cron.d/oracle-tablespace-reports
case $1 in
fresh) ;;
booted) systemd-tmpfiles --create oracle-tablespace-reports.conf 2>/dev/null ;;
root) mkdir -m 755 /tmp/oracle ;;
esac
as=$2
shift 2
if [ "$as" = root ]; then run=""; else run="setpriv --reuid=$as --regid=$as --clear-groups --"; fi
# shellcheck disable=SC2086
timeout 60 $run env "$@" >"$WORK/out" 2>&1 </dev/null
echo $?
[ -e /tmp/oracle ] && stat -c 'directory %U' /tmp/oracle >>"$WORK/out"
SETUP
setup() {  # SETUP AS [VARIABLE=VALUE...] [--check]: the job's status
  layout=$1 as=$2
  shift 2
  # shellcheck disable=SC2046
  unshare --mount --propagation private env WORK="$work" sh "$work/setup.sh" "$layout" "$as" \
    $(environment | sed 's/^env //') ZABBIX_ETC="$work/zabbix" HOST_SETUP_STATE="$work/host-setup" STANDIN_STATE="$work/state" STANDIN_SCENARIO=noncdb \
    "$@" sh "$work/bin/oracle-tablespace-reports" ${check:+--check}
}
out() { grep -q -e "$1" "$work/out" && echo yes || cat "$work/out"; }
failed() { grep '^FAIL' "$work/out" | sed 's/^FAIL  //' | tr '\n' '/' | sed 's,/$,,'; }

# A correct setup: every link holds.
check=yes
expect "correct: the check passes" "0" "$(setup booted $user)"
expect "correct: no link fails" "" "$(failed)"
while IFS='|' read -r label line; do
  expect "correct: $label" "yes" "$(out "^ok  *$line")"
done <<CASES
the settings file|settings: $work/settings
where each setting comes from|setting TOTAL_LIMIT: from $work/settings
the job's user|user: $user, the job's user
the directory|/tmp/oracle: owner $user, $made
the lock|lock: /run/oracle-tablespace-reports/lock
the SID in oratab|ORCL: in $work/oratab, Oracle home $work/home1
its sqlplus|ORCL: sqlplus $work/home1/bin/sqlplus
the login and the grants|ORCL: logs in (/) and reads every view monitoring_user.sql grants
agent|agent zabbix_agentd: reads the agent file in $work/zabbix/agentd.d
$(installed zabbix_agent2 && echo "agent 2|agent zabbix_agent2: reads the agent file in $work/zabbix/agent2.d")
the links host-setup recorded|agent links host-setup made: $work/zabbix/agentd.d/userparameter_oracle_tablespace.conf
the timer, or cron|timer: systemd is not running here; cron runs the job
CASES
check=""
# (the stand-in's database on another host, its files on /u02, which this host lacks, are told: not capped by its storage)
expect "correct: the job runs, nothing printed but the storage it cannot examine" "0/" \
  "$(setup booted $user)/$(grep -v -e '^directory' -e 'cannot examine /u02' -e 'not on this host' "$work/out" || true)"

# Root runs the job by hand on a fresh host: refused before /tmp/oracle is
# made for root, the job's user named with the command.
expect "root, fresh host: refused" "1" "$(setup fresh root)"
expect "root, fresh host: the job's user named, with the command" "yes" \
  "$(out "root runs the job, whose user is $user .*run it as $user: runuser -u $user -- oracle-tablespace-reports")"
expect "root, fresh host: no /tmp/oracle made" "" "$(grep '^directory' "$work/out" || true)"
expect "root, the directory the job user's: refused" "1" "$(setup booted root)"
expect "root, the directory the job user's: run it as that user, nothing removed" "yes directory $user" \
  "$(out "it is $user's, the user the job runs as .*run it as $user: runuser -u $user -- oracle-tablespace-reports") $(grep '^directory' "$work/out")"
# A directory made by another user (root's by hand here).
expect "a directory made by root: refused" "1" "$(setup root $user)"
expect "a directory made by root: who, and the command that mends it" "yes" \
  "$(out "it was made by root, not by the job's user $user; as root: $work/lib/host-setup install")"
check=yes
setup root $user >/dev/null
expect "a directory made by root: the check names it" "/tmp/oracle is not a directory owned by $user; refusing to write reports there: it was made by root, not by the job's user $user; as root: $work/lib/host-setup install, then run the job as $user" \
  "$(failed)"
setup booted root >/dev/null
expect "the check as root: the wrong user named" "yes" "$(out "^FAIL  user: root runs this, but the job runs as $user")"
check=""

# A SID that oratab does not list: said before Oracle's ORA-01034.
expect "a SID not in oratab: the job fails" "1" "$(setup booted $user ORACLE_SID=ORC ORACLE_HOME="$work/home1" STANDIN_SCENARIO=ORCL=noncdb)"
expect "and says first that the SID is not in oratab, naming the oratab" \
  "database ORC: ORC is not in $work/oratab (it lists ORCL): a SID that oratab does not list is taken for a database that is not running; set the SID oratab lists, or add ORC to $work/oratab/database ORC: SQL*Plus failed (status 1): ORA-01034" \
  "$(sed -n 's/^oracle-tablespace-reports: //p' "$work/out" | head -n 2 | sed 's/\(ORA-01034\).*/\1/' | tr '\n' '/' | sed 's,/$,,')"
check=yes
setup booted $user ORACLE_SID=ORC ORACLE_HOME="$work/home1" STANDIN_SCENARIO=ORCL=noncdb >/dev/null
expect "a SID not in oratab: the check names it" "yes yes" \
  "$(out "^note  ORC: ORC is not in $work/oratab (it lists ORCL): ORACLE_HOME's") $(out "^FAIL  ORC: the login (/) fails: ORA-01034.*ORC is not in")"
check=""
# No Oracle home at all, and no sqlplus on PATH.
expect "no Oracle home: the job fails" "1" "$(setup booted $user ORACLE_SID=ORC PATH=/usr/bin:/bin)"
expect "and says so, not that sqlplus cannot run" "yes" \
  "$(out "database ORC: no Oracle home: ORC is not in $work/oratab (it lists ORCL), and ORACLE_HOME is not set")"
expect "not 'failed to run command'" "" "$(grep 'failed to run' "$work/out" || true)"

# A monitoring user made by an earlier monitoring_user.sql: a view it may
# not read. The job and the check say to run the script again.
cp "$work/state/ORCL.json" "$work/state/ORCL.good"
# (it granted the CDB_ views, not the DBA_ views that each container is now read with)
sed -i -e '/"SYS.DBA_/d' -e '/"SYS.DATABASE_PROPERTIES"/d' "$work/state/ORCL.json"
setup booted $user >/dev/null
expect "older grants: the job says to run monitoring_user.sql again" "yes" \
  "$(out "ORA-00942.*made by an earlier monitoring_user.sql): run it again as SYSDBA: sqlplus -S / as sysdba @$work/sql/monitoring_user.sql")"
check=yes
expect "older grants: the check fails" "1" "$(setup booted $user)"
expect "older grants: the check names it" "yes" \
  "$(out "^FAIL  ORCL: the login (/) fails: ORA-00942.*run it again as SYSDBA")"
mv "$work/state/ORCL.good" "$work/state/ORCL.json"
# An agent whose include directory lacks the agent file.
if installed zabbix_agent2; then
rm "$work/zabbix/agent2.d/userparameter_oracle_tablespace.conf"
expect "an agent without the file: the check fails" "1" "$(setup booted $user)"
expect "an agent without the file: named with the fix" \
  "agent zabbix_agent2: no agent file in its include directory $work/zabbix/agent2.d (host-setup linked $work/zabbix/agentd.d/userparameter_oracle_tablespace.conf); as root: $work/lib/host-setup install && service zabbix-agent2 restart" \
  "$(failed)"
else
  echo "skip an agent without the agent file: no zabbix_agent2 (zabbix-agent2)"
fi
finish
