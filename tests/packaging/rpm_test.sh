#!/bin/sh
# The RPM for RHEL-family hosts: its file list (rpm -qlp), then an install
# into a scratch root (rpm --root DIR -i --nodeps; no scriptlets, since the
# scratch root has no shell) and the installed programs answering from there.
# With ROOT, a system root with Zabbix agent that is the test's to change (an
# overlay, as tests/packaging/arm64_test.sh gives), the package goes there
# instead, with its scriptlets, and the agents there answer every key from
# the installed files; with the timer enabled, erase takes its enable link
# away, keeps the settings file, and the agents there start after it.
#   tests/packaging/rpm_test.sh PACKAGE.rpm [ROOT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/expect.sh"
. "$here/../agent/agent_keys.sh"
package=$1
share=/usr/share/oracle-tablespace-reports
list=$(rpm -qlp "$package")
for path in /usr/bin/storelist /usr/bin/storeusage /usr/bin/storedetail /usr/bin/reportcell /usr/bin/storesnapshot /usr/bin/storestates \
    /usr/lib/oracle-tablespace-reports/host-setup /usr/lib/oracle-tablespace-reports/reportjob \
    $share/userparameter_oracle_tablespace.conf $share/oracle_tablespaces_template.yaml \
    $share/oracle_tablespaces_template_active.yaml $share/oracle_tablespaces_template_7.0.yaml \
    $share/oracle_tablespaces_template_active_7.0.yaml \
    /usr/bin/oracle-tablespace-reports $share/sql/usage.sql $share/sql/info.sql \
    /usr/lib/systemd/system/oracle-tablespace-reports.service /usr/lib/systemd/system/oracle-tablespace-reports.timer \
    /usr/lib/tmpfiles.d/oracle-tablespace-reports.conf \
    /usr/share/man/man1/storeusage.1.gz /usr/share/man/man1/storesnapshot.1.gz /usr/share/doc/oracle-tablespace-reports/copyright; do
  expect "the package holds $path" "$path" "$(echo "$list" | grep -x "$path" || true)"
done
expect "no agent include file: the scriptlets link it where the agent's configuration says" "" \
  "$(echo "$list" | grep /etc/zabbix || true)"
expect "the scriptlets run host-setup" "install remove" \
  "$(rpm -qp --scripts "$package" 2>/dev/null | sed -n 's,^ */usr/lib/oracle-tablespace-reports/host-setup ,,p' | tr '\n' ' ' | sed 's/ $//')"
expect "no directory of the system's own" "" "$(echo "$list" | grep -x -e /etc/zabbix -e /usr/bin -e /usr/share/man/man1 || true)"

# rpm judges a package's architecture by this machine's; a given root may be
# another architecture's system.
if [ $# -gt 1 ]; then
  root=$2 scripts="" arch=--ignorearch
else
  root=$(mktemp -d /var/tmp/rpm_test.XXXXXX) scripts=--noscripts arch=""
  trap 'rm -rf "$root"' EXIT
fi
# Debian's rpm warns at every install and erase unless given --force-debian
# (its README.Debian); an rpm built elsewhere has no such option.
debian=""
if rpm --force-debian --version >/dev/null 2>&1; then debian=--force-debian; fi
rpm --root "$root" --initdb
rpm --root "$root" -i $debian --nodeps $arch $scripts "$package"
expect "rpm records the install" "oracle-tablespace-reports" "$(rpm --root "$root" -q --qf '%{NAME}' oracle-tablespace-reports)"
if [ -n "$scripts" ]; then
  # No scriptlets ran: the link is what host-setup makes in RHEL's layout.
  mkdir -p "$root/etc/zabbix/zabbix_agentd.d"
  echo 'Include=/etc/zabbix/zabbix_agentd.d/*.conf' >"$root/etc/zabbix/zabbix_agentd.conf"
  ZABBIX_ETC=$root/etc/zabbix HOST_SETUP_STATE=$root/var/lib/oracle-tablespace-reports \
    sh "$root/usr/lib/oracle-tablespace-reports/host-setup" install 2>/dev/null
fi
expect "the agent file links to the configuration" "$share/userparameter_oracle_tablespace.conf" \
  "$(readlink "$root/etc/zabbix/zabbix_agentd.d/userparameter_oracle_tablespace.conf" ||
     readlink "$root/etc/zabbix/zabbix_agentd.conf.d/userparameter_oracle_tablespace.conf")"
expect "which names the installed programs" "UserParameter=oracle.tablespace.discovery,/usr/bin/storelist" \
  "$(grep discovery "$root$share/userparameter_oracle_tablespace.conf")"
data=$root/data
mkdir "$data"
chmod 755 "$root" "$data"
cp "$here/../../examples/reports/"*.csv "$data/"
expect "storeusage runs from the root" "50.00" "$("$here/../../scripts/with-data-dir.sh" "$data" "$root/usr/bin/storeusage" USERS pctfree)"
expect "storelist runs from the root" '{"data":[{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"TEMP"},{"{#TABLESPACE}":"UNDOTBS1"},{"{#TABLESPACE}":"USERS"}]}' \
  "$("$here/../../scripts/with-data-dir.sh" "$data" "$root/usr/bin/storelist")"
expect "storedetail runs from the root" "READ ONLY" "$("$here/../../scripts/with-data-dir.sh" "$data" "$root/usr/bin/storedetail" USERS)"
expect "reportcell runs from the root" "7" "$("$here/../../scripts/with-data-dir.sh" "$data" "$root/usr/bin/reportcell" datafiles)"
agent_file_keys "$root$share/userparameter_oracle_tablespace.conf"
if [ -x "$root/usr/sbin/zabbix_agentd" ]; then
  # The agent is given the Include line alone, of the directory the link
  # went to (its own configuration's, as the scriptlet read it).
  for included in zabbix_agentd.d zabbix_agentd.conf.d; do
    [ -L "$root/etc/zabbix/$included/userparameter_oracle_tablespace.conf" ] && break
  done
  echo "Include=/etc/zabbix/$included/*.conf" >"$root/etc/zabbix/rpm_test_agentd.conf"
  agent_keys "the agent in the root" t "$here/../../scripts/with-data-dir.sh" --root "$root" "$data" \
    zabbix_agentd -c /etc/zabbix/rpm_test_agentd.conf
  rm "$root/etc/zabbix/rpm_test_agentd.conf"
fi
if [ -x "$root/usr/sbin/zabbix_agent2" ]; then
  agent_keys "agent 2 in the root" s "$here/../../scripts/with-data-dir.sh" --root "$root" "$data" zabbix_agent2
fi
# With the scriptlets: the timer enabled and a settings file, as a DBA
# leaves them; erase takes the timer's enable link away, keeps the settings
# file and says so, and the root's agents start after it.
timer=oracle-tablespace-reports.timer
wants=$root/etc/systemd/system/timers.target.wants/$timer
if [ -z "$scripts" ]; then
  mkdir -p "${wants%/*}" "$root/etc/default"
  ln -s "/usr/lib/systemd/system/$timer" "$wants"
  cp "$root$share/examples/oracle-tablespace-reports.default" "$root/etc/default/oracle-tablespace-reports"
else
  ZABBIX_ETC=$root/etc/zabbix HOST_SETUP_STATE=$root/var/lib/oracle-tablespace-reports \
    sh "$root/usr/lib/oracle-tablespace-reports/host-setup" remove 2>/dev/null
fi
rpm --root "$root" -e $debian $scripts oracle-tablespace-reports 2>"$root/erase.err"
expect "erase leaves no agent file" "" \
  "$(find "$root/etc/zabbix/zabbix_agentd.d/" "$root/etc/zabbix/zabbix_agent2.d/" -mindepth 1 -maxdepth 1 -name '*conf*' 2>/dev/null || true)"
expect "nor the programs" "" "$(ls "$root/usr/bin/storeusage" 2>/dev/null || true)"
expect "nor the record of the links" "" "$(ls "$root/var/lib/oracle-tablespace-reports" 2>/dev/null || true)"
if [ -z "$scripts" ]; then
  expect "erase takes the timer's enable link away" "" "$(ls "$wants" 2>/dev/null || true)"
  expect "erase keeps the settings file, and says so" "yes" \
    "$([ -f "$root/etc/default/oracle-tablespace-reports" ] &&
      grep -q "/etc/default/oracle-tablespace-reports is kept" "$root/erase.err" && echo yes || cat "$root/erase.err")"
  if [ -x "$root/usr/sbin/zabbix_agentd" ]; then
    expect "the agent in the root starts after erase" "agent.ping [u|1]" \
      "$(chroot "$root" zabbix_agentd -c /etc/zabbix/zabbix_agentd.conf -t agent.ping 2>&1 | tr -s ' ')"
  fi
  if [ -x "$root/usr/sbin/zabbix_agent2" ]; then
    expect "agent 2 in the root starts after erase" "agent.ping [s|1]" \
      "$(chroot "$root" zabbix_agent2 -c /etc/zabbix/zabbix_agent2.conf -t agent.ping 2>&1 | tr -s ' ')"
  fi
else
  echo "skip the timer and the settings file at erase: no scriptlets in a scratch root (tests/packaging/arm64_test.sh runs them)"
fi
finish
