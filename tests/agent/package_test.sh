#!/bin/sh
# Installs the Debian package with dpkg on this machine, as a first install,
# and checks what it put where and that the installed programs answer. An
# earlier install of the package is purged first, and an agent configuration
# left at its path by a source install is removed, since dpkg would keep it.
#   tests/agent/package_test.sh PACKAGE.deb
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expect.sh"
package=$1
conf=/etc/zabbix/zabbix_agentd.conf.d/userparameter_oracle_tablespace.conf
conf2=/etc/zabbix/zabbix_agent2.d/userparameter_oracle_tablespace.conf
dpkg --purge oracle-tablespace-reports >/dev/null 2>&1 || true
rm -f "$conf" "$conf2"
dpkg -i "$package" >/dev/null
expect "agent configuration installed with /usr/bin paths" \
  "UserParameter=oracle.tablespace.discovery,/usr/bin/storelist" "$(grep discovery "$conf")"
expect "agent 2 configuration installed, the same" "same" "$(cmp -s "$conf" "$conf2" && echo same)"
expect "template installed" "yes" \
  "$([ -s /usr/share/oracle-tablespace-reports/oracle_tablespaces_template.yaml ] && echo yes)"
expect "report job installed, executable" "yes" \
  "$([ -x /usr/share/oracle-tablespace-reports/examples/report_job/oracle-tablespace-reports ] && echo yes)"
expect "both agent files are conffiles" "$conf $conf2" \
  "$(dpkg-query -W -f='${Conffiles}' oracle-tablespace-reports | awk 'NF {print $1}' | tr '\n' ' ' | sed 's/ $//')"
data=$(mktemp -d /var/tmp/package_test.XXXXXX)
trap 'rm -rf "$data"' EXIT
chmod 755 "$data"
cp "$here/../../examples/reports/"*.csv "$data/"
expect "installed storeusage answers" "50" "$("$here/with_data_dir.sh" "$data" /usr/bin/storeusage USERS pctfree)"
expect "installed storelist answers" '{"data":[{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"UNDOTBS1"},{"{#TABLESPACE}":"USERS"}]}' \
  "$("$here/with_data_dir.sh" "$data" /usr/bin/storelist)"
expect "installed storedetail answers" "READ ONLY" "$("$here/with_data_dir.sh" "$data" /usr/bin/storedetail USERS)"
expect "installed reportcell answers" "7" "$("$here/with_data_dir.sh" "$data" /usr/bin/reportcell datafiles)"
if command -v zabbix_agentd >/dev/null; then
  expect "the agent takes the installed configuration" "yes" \
    "$("$here/with_data_dir.sh" "$data" zabbix_agentd -t 'oracle.tablespace.usage[USERS,pctfree]' | grep -q '\[t|50\]' && echo yes)"
fi
if command -v zabbix_agent2 >/dev/null; then
  expect "agent 2 takes the installed configuration" "yes" \
    "$("$here/with_data_dir.sh" "$data" zabbix_agent2 -t 'oracle.tablespace.usage[USERS,pctfree]' | grep -q '\[s|50\]' && echo yes)"
fi
finish
