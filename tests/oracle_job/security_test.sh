#!/bin/sh
# The report job against a hostile /tmp: each attack replayed in a private
# mount namespace with a fresh sticky tmpfs on /tmp, the attacker an
# unprivileged user (65534), the job another (54321, the Oracle software
# owner's stand-in), root only where root acts (the tmpfiles.d entry, as at
# boot), each with fs.protected_symlinks 0 and 1 (a global setting: set
# for the attacks and put back as it was). A directory taken, adopted, with
# links, FIFOs or a second name of a file, or a link in place of it: the job
# refuses and no file outside /tmp/oracle changes. A lock the attacker holds
# on the directory stops no run. Then what the job writes
# when all is well (owner, group, modes; read by the real agent as zabbix and
# not by others), names that collide once trimmed and names with line
# breaks (only their own tablespace left out, each told as it is), a second
# rename that fails (neither report replaced), and the logins allowed.
# Exits 77 (skipped) when not root or without systemd-tmpfiles.
#   security_test.sh BUILD_DIR SOURCE_DIR
# shellcheck disable=SC2154 # work, built and source come from job_harness.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/job_harness.sh"
command -v systemd-tmpfiles >/dev/null || { echo "no systemd-tmpfiles (Debian's systemd package)"; exit 77; }
job_uid=54321 attacker=65534
# The agent's group: zabbix where the agent is installed.
group=$(getent group zabbix | cut -d: -f3 || true)
[ -n "$group" ] || group=54322
symlinks_before=$(cat /proc/sys/fs/protected_symlinks)
trap 'echo "$symlinks_before" >/proc/sys/fs/protected_symlinks; for pid in $orphans; do kill -KILL "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
cp "$built/storesnapshot/storesnapshot" "$work/bin/"

# What the job user owns outside /tmp/oracle: a stand-in control file, which
# every attack aims at, in a directory of that user's.
mkdir "$work/victim"
echo "control file" >"$work/victim/control01.ctl"
chown -R "$job_uid:$job_uid" "$work/victim"
chmod 600 "$work/victim/control01.ctl"
outside() { find "$work/victim" -printf '%p %s %m %U %T@\n' | sort | cksum; }
sed "s/@REPORTS_USER@/$job_uid/; s/@REPORTS_GROUP@/$group/" "$source/oracle_job/oracle-tablespace-reports.tmpfiles.in" \
  >"$work/tmpfiles.conf"
: >"$work/pids"
chown "$job_uid" "$work/pids"

# hostile.sh SETUP [VARIABLE=VALUE...]: in its own namespace with a fresh
# sticky /tmp, SETUP (a case below) lays out /tmp; the job runs as its user.
# Prints the job's status; its stderr goes to $WORK/stderr, and the reports
# and the directory's state to $WORK/after.
cat >"$work/hostile.sh" <<'HOSTILE'
set -u
mount -t tmpfs -o mode=1777 tmpfs /tmp
# /run too: the lock's directory is made there (the tmpfiles.d entry).
mount -t tmpfs -o mode=755 tmpfs /run
attacker() { setpriv --reuid="$ATTACKER" --regid="$ATTACKER" --clear-groups -- sh -c "$1" 2>/dev/null; }
boot() { systemd-tmpfiles --create "$WORK/tmpfiles.conf" 2>/dev/null; }
victim=$WORK/victim/control01.ctl
# hold UID FILE: UID holds FILE's lock (flock -n FILE sleep 30) from now
# until the job has run; its process id in $WORK/holder.
holder=""
hold() {
  setpriv --reuid="$1" --regid="$1" --clear-groups -- flock -n "$2" sleep 30 &
  holder=$!
  echo "$holder" >"$WORK/holder"
  tries=0
  while [ "$tries" -lt 50 ] && ! awk -v pid="$holder" '$2 == "FLOCK" && $(NF - 3) == pid { found = 1 } END { exit !found }' /proc/locks; do
    sleep 0.1
    tries=$((tries + 1))
  done
}
# The job user's file in /tmp itself, which a second name can reach.
echo "control file" >/tmp/victim
chown "$JOB" /tmp/victim
chmod 600 /tmp/victim
case $1 in
fresh) boot ;;
none) ;;
taken) attacker "mkdir -m 777 /tmp/oracle && ln -s $victim /tmp/oracle/.lock && mkdir /tmp/oracle/tablespace_info.csv" ;;
adopted) attacker "mkdir -m 777 /tmp/oracle && ln -s $victim /tmp/oracle/.lock && mkdir /tmp/oracle/tablespace_info.csv"; boot ;;
adopted-link) attacker "mkdir -m 777 /tmp/oracle && ln -s $victim /tmp/oracle/storeusage.csv"; boot ;;
adopted-run) attacker "mkdir -m 777 /tmp/oracle && mkdir -m 777 /tmp/oracle/.run.x && ln -s $victim /tmp/oracle/.run.x/storeusage.csv"; boot ;;
adopted-fifo) attacker "mkdir -m 777 /tmp/oracle && mkfifo /tmp/oracle/storeusage.csv /tmp/oracle/.run.x"; boot ;;
# A second name of the job user's file, as protected_hardlinks 0 would let
# the attacker make (root makes it here).
adopted-hardlink) attacker "mkdir -m 777 /tmp/oracle"; ln /tmp/victim /tmp/oracle/storeusage.csv; boot ;;
adopted-empty) attacker "mkdir -m 777 /tmp/oracle"; boot ;;
link) attacker "ln -s $WORK/victim /tmp/oracle" ;;
link-adopted) attacker "ln -s $WORK/victim /tmp/oracle"; boot ;;
# The second rename fails (tablespace_info.csv is a mount point: EBUSY).
rename) boot
  setpriv --reuid="$JOB" --regid="$JOB" --clear-groups -- env $ENVIRONMENT STANDIN_SCENARIO=noncdb oracle-tablespace-reports 2>/dev/null
  cp /tmp/oracle/storeusage.csv "$WORK/usage.before"
  mount --bind /tmp/oracle/tablespace_info.csv /tmp/oracle/tablespace_info.csv ;;
# Someone holds a lock while the job runs: the attacker the directory
# (readable by everyone: made by the job, or without the agent's group), or
# the job's own user its lock, as a run would.
flocked-made) setpriv --reuid="$JOB" --regid="$JOB" --clear-groups -- env $ENVIRONMENT STANDIN_SCENARIO=noncdb oracle-tablespace-reports 2>/dev/null
  hold "$ATTACKER" /tmp/oracle ;;
flocked-booted) boot; chmod 755 /tmp/oracle; hold "$ATTACKER" /tmp/oracle ;;
held) boot; hold "$JOB" /run/oracle-tablespace-reports/lock ;;
esac
shift
timeout 60 setpriv --reuid="$JOB" --regid="$JOB" --clear-groups -- env $ENVIRONMENT STANDIN_SCENARIO="${STANDIN_SCENARIO:-noncdb}" \
  oracle-tablespace-reports 2>"$WORK/stderr" </dev/null
echo $?
if [ -n "$holder" ]; then
  kill $(ps -o pid= --ppid "$holder") "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
fi
# What the directory became, and who may write in it.
{
  stat -c '%a %u %g %F' /tmp/oracle 2>/dev/null
  attacker "touch /tmp/oracle/planted" && echo "the attacker wrote in it"
  for report in storeusage tablespace_info; do
    [ -f /tmp/oracle/$report.csv ] && [ ! -L /tmp/oracle/$report.csv ] && grep -q '^---' /tmp/oracle/$report.csv && stat -c "$report %a %u %g" /tmp/oracle/$report.csv
  done
  if [ -f "$WORK/usage.before" ] && [ -f /tmp/oracle/storeusage.csv ] && cmp -s /tmp/oracle/storeusage.csv "$WORK/usage.before"; then
    echo "usage unchanged"
  fi
  rm -f "$WORK/usage.before"
  if [ -n "${AGENT_CONF:-}" ]; then
    for key in "oracle.tablespace.usage[USERS,pctfree]" "oracle.tablespace.detail[USERS]"; do
      setpriv --reuid=zabbix --regid=zabbix --init-groups -- zabbix_agentd -c "$AGENT_CONF" -t "$key" 2>&1 |
        sed -n 's/^[^ ]* *\[/agent [/p'
    done
    attacker "cat /tmp/oracle/storeusage.csv" >/dev/null && echo "others read the report"
  fi
  if [ -n "${NAMES:-}" ]; then
    for name in SYSTEM Y "A B" ORCL:SYSTEM SALES:USERS; do
      printf '%s %s\n' "$name" "$("$WORK/bin/storeusage" "$name" pctfree)"
    done
    "$WORK/bin/storesnapshot" pctfree
  fi
  [ "$(cat /tmp/victim)" = "control file" ] || echo "/tmp/victim changed"
} >"$WORK/after" 2>&1
HOSTILE
hostile() {  # SETUP [VARIABLE=VALUE...]: the job's status
  setup=$1
  shift
  # shellcheck disable=SC2046
  unshare --mount --propagation private env WORK="$work" JOB="$job_uid" ATTACKER="$attacker" \
    ENVIRONMENT="$(environment | sed 's/^env //')" "$@" sh "$work/hostile.sh" "$setup"
}
after() { grep -q -e "$1" "$work/after" && echo yes || cat "$work/after"; }
said() { grep -q -e "$1" "$work/stderr" && echo yes || cat "$work/stderr"; }

# The attacks, with fs.protected_symlinks off and on: the job refuses, says
# why, and nothing outside /tmp/oracle changes.
before=$(outside)
for protected in 0 1; do
  echo "$protected" >/proc/sys/fs/protected_symlinks
  while IFS='|' read -r setup reason; do
    label="protected_symlinks $protected, $setup"
    expect "$label: the job refuses" "1" "$(hostile "$setup")"
    expect "$label: and says why" "yes" "$(said "$reason")"
    expect "$label: no file outside /tmp/oracle changes" "$before" "$(outside)"
    expect "$label: no report written, /tmp/victim unchanged" "" \
      "$(grep -e '^storeusage' -e '^tablespace_info' -e 'victim changed' "$work/after" || true)"
  done <<'CASES'
taken|/tmp/oracle is not a directory owned by
adopted|/tmp/oracle holds what the job did not write: .*\.lock (l, owner nobody)
adopted-link|/tmp/oracle holds what the job did not write: storeusage.csv (l, owner nobody)
adopted-run|/tmp/oracle holds what the job did not write: .run.x (d, owner nobody)
adopted-fifo|/tmp/oracle holds what the job did not write: .*storeusage.csv (p, owner nobody)
adopted-hardlink|/tmp/oracle holds what the job did not write: storeusage.csv (f, owner 54321)
link|/tmp/oracle is not a directory owned by
link-adopted|/tmp/oracle is not a directory owned by
CASES
done
echo "$symlinks_before" >/proc/sys/fs/protected_symlinks

# An empty directory someone made is the job's once root has given it to
# the job's user: nothing of the attacker's stays, and no one else can write.
expect "an empty directory given to the job: the job succeeds" "0" "$(hostile adopted-empty)"
expect "it is the job user's, the agent's group's, closed to others" "2750 $job_uid $group directory" "$(head -n 1 "$work/after")"
expect "the attacker can no longer write in it" "" "$(grep -e 'attacker wrote' "$work/after" || true)"

# All is well: root makes the directory with the agent's group, the reports
# are that group's, 0640, and the real agent reads them as zabbix; others
# cannot. Without the directory the job makes it readable by everyone.
if command -v zabbix_agentd >/dev/null && id zabbix >/dev/null 2>&1; then
  printf 'LogType=console\nUserParameter=oracle.tablespace.usage[*],%s/bin/storeusage '"'"'$1'"'"' '"'"'$2'"'"'\nUserParameter=oracle.tablespace.detail[*],%s/bin/storedetail '"'"'$1'"'"'\n' \
    "$work" "$work" >"$work/agentd.conf"
  chmod 644 "$work/agentd.conf"
  expect "made at boot: the job succeeds" "0" "$(hostile fresh AGENT_CONF="$work/agentd.conf")"
  expect "the directory and reports: the job user's, the agent's group, closed to others" \
    "2750 $job_uid $group directory/storeusage 640 $job_uid $group/tablespace_info 640 $job_uid $group/" \
    "$(grep -v -e '^agent' -e 'others read' "$work/after" | tr '\n' '/')"
  expect "the real agent reads them as zabbix" "agent [t|50.00]/agent [t|READ ONLY]/" \
    "$(grep '^agent' "$work/after" | tr '\n' '/')"
  expect "others do not" "" "$(grep 'others read' "$work/after" || true)"
else
  echo "skip the agent's read as zabbix: no zabbix_agentd or no user zabbix (zabbix-agent)"
fi
expect "made by the job: the job succeeds" "0" "$(hostile none)"
expect "readable by everyone then" "755 $job_uid $job_uid directory/storeusage 644 $job_uid $job_uid/tablespace_info 644 $job_uid $job_uid/" \
  "$(tr '\n' '/' <"$work/after")"

# The lock is the job user's alone: another user's lock on the directory
# (which anyone may open where it is readable by everyone) stops no run;
# another run's lock does, and the message names the process that holds it.
expect "the attacker holds the directory made by the job: the job runs" "0" "$(hostile flocked-made)"
expect "the attacker holds the directory made at boot, opened to all: the job runs" "0" "$(hostile flocked-booted)"
expect "another run holds the lock: the job ends" "1" "$(hostile held)"
expect "naming the process that holds it" "yes" \
  "$(said "another run is still writing the reports (process $(cat "$work/holder"): flock -n /run/oracle-tablespace-reports/lock sleep 30); this one ends")"

# Names: the trimmed one that is another's, and the one with a line break,
# are left out alone and told as they are; the real SYSTEM keeps its figure.
expect "odd names: the job succeeds" "0" "$(hostile fresh STANDIN_SCENARIO=names NAMES=1)"
expect "SYSTEM keeps its own figure, not its look-alike's" "SYSTEM 6.67" "$(grep '^SYSTEM ' "$work/after")"
expect "a name that only needs trimming stays" "Y 100.00" "$(grep '^Y ' "$work/after")"
expect "A B stays beside A<LF>B" "A B 100.00" "$(grep '^A B ' "$work/after")"
expect "each tablespace once in the snapshot, the others all there" \
  '{"A B":"100.00","SYSAUX":"98.17","SYSTEM":"6.67","TEMP":"100.00","UNDOTBS1":"99.88","USERS":"50.00","Y":"100.00","Z\\n":"100.00"}' \
  "$(grep '^{' "$work/after")"
nbsp=$(printf '\302\240')
while IFS='|' read -r name why; do
  expect "told: $name" "yes" "$(said "database ORCL: the tablespace \"$name\" is left out of the reports: its name$why")"
done <<CASES
SYSTEM$nbsp|, trimmed of white space at its ends, is another tablespace's
X	|, trimmed of white space at its ends, is another tablespace's
${nbsp}Z\\\\n|, trimmed of white space at its ends, is another tablespace's
A B| holds a line break
C D| holds a line break
CASES
expect "a backslash in a told name stays a backslash" "0" "$(grep -c '^Z' "$work/stderr" || true)"
expect "two databases, one with odd names: both written" "0" \
  "$(hostile fresh STANDIN_SCENARIO='ORCL=names SALES=noncdb' ORACLE_SIDS='ORCL SALES' NAMES=1)"
expect "each with its own" "ORCL:SYSTEM 6.67/SALES:USERS 50.00" \
  "$(grep -e '^ORCL:SYSTEM ' -e '^SALES:USERS ' "$work/after" | tr '\n' '/' | sed 's,/$,,')"

# The second rename fails: neither report is replaced.
expect "the info report cannot be renamed into place: the job fails" "1" "$(hostile rename STANDIN_SCENARIO=localtemp)"
expect "and says so" "yes" "$(said 'cannot put the reports in place in /tmp/oracle; the last good reports stay')"
expect "the usage report is the last good one again" "yes" "$(after 'usage unchanged')"

# Only the documented logins; the value is never told.
while IFS='|' read -r login status; do
  : >"$work/pids"
  expect "ORACLE_CONNECT '$login'" "$status" "$(hostile fresh ORACLE_CONNECT="$login")"
  if [ "$status" = 1 ]; then
    expect "ORACLE_CONNECT '$login': refused, SQL*Plus not started" "yes 0" \
      "$(said 'ORACLE_CONNECT must be "/", "/@ALIAS" or "/ as sysdba"') $(wc -l <"$work/pids")"
    expect "ORACLE_CONNECT '$login': no password told" "" "$(grep -F -e tiger "$work/stderr" || true)"
  fi
done <<'CASES'
/|0
/@ORCL_{SID}.example-1|0
/ as sysdba|0
/ AS SYSDBA|0
scott/tiger|1
scott/tiger@ORCL|1
/@ORCL tiger|1
/@|1
/@ORCL as sysdba|1
CASES
finish
