#!/bin/sh
# The RPM for RHEL-family hosts: its file list (rpm -qlp), then an install
# into a scratch root (rpm --root DIR -i --nodeps; no scriptlets, since the
# scratch root has no shell) and the installed programs answering from there.
#   tests/agent/rpm_test.sh PACKAGE.rpm
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expect.sh"
package=$1
share=/usr/share/oracle-tablespace-reports
list=$(rpm -qlp "$package")
for path in /usr/bin/storelist /usr/bin/storeusage /usr/bin/storedetail /usr/bin/reportcell /usr/bin/storesnapshot \
    /etc/zabbix/zabbix_agentd.d/userparameter_oracle_tablespace.conf \
    /etc/zabbix/zabbix_agent2.d/userparameter_oracle_tablespace.conf \
    $share/userparameter_oracle_tablespace.conf $share/oracle_tablespaces_template.yaml \
    /usr/bin/oracle-tablespace-reports $share/sql/usage.sql $share/sql/info.sql \
    /usr/lib/systemd/system/oracle-tablespace-reports.service /usr/lib/systemd/system/oracle-tablespace-reports.timer \
    /usr/lib/tmpfiles.d/oracle-tablespace-reports.conf \
    /usr/share/man/man1/storeusage.1.gz /usr/share/man/man1/storesnapshot.1.gz /usr/share/doc/oracle-tablespace-reports/copyright; do
  expect "the package holds $path" "$path" "$(echo "$list" | grep -x "$path" || true)"
done
expect "no Debian include directory" "" "$(echo "$list" | grep zabbix_agentd.conf.d || true)"
expect "no directory of the system's own" "" "$(echo "$list" | grep -x -e /etc/zabbix -e /usr/bin -e /usr/share/man/man1 || true)"

root=$(mktemp -d /var/tmp/rpm_test.XXXXXX)
trap 'rm -rf "$root"' EXIT
rpm --root "$root" --initdb
rpm --root "$root" -i --nodeps --noscripts "$package"
expect "rpm records the install" "oracle-tablespace-reports" "$(rpm --root "$root" -q --qf '%{NAME}' oracle-tablespace-reports)"
expect "the agent file links to the configuration" "$share/userparameter_oracle_tablespace.conf" \
  "$(readlink "$root/etc/zabbix/zabbix_agentd.d/userparameter_oracle_tablespace.conf")"
expect "which names the installed programs" "UserParameter=oracle.tablespace.discovery,/usr/bin/storelist" \
  "$(grep discovery "$root$share/userparameter_oracle_tablespace.conf")"
data=$root/data
mkdir "$data"
chmod 755 "$root" "$data"
cp "$here/../../examples/reports/"*.csv "$data/"
expect "storeusage runs from the scratch root" "50.00" "$("$here/with_data_dir.sh" "$data" "$root/usr/bin/storeusage" USERS pctfree)"
expect "storelist runs from the scratch root" '{"data":[{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"TEMP"},{"{#TABLESPACE}":"UNDOTBS1"},{"{#TABLESPACE}":"USERS"}]}' \
  "$("$here/with_data_dir.sh" "$data" "$root/usr/bin/storelist")"
expect "storedetail runs from the scratch root" "READ ONLY" "$("$here/with_data_dir.sh" "$data" "$root/usr/bin/storedetail" USERS)"
expect "reportcell runs from the scratch root" "7" "$("$here/with_data_dir.sh" "$data" "$root/usr/bin/reportcell" datafiles)"
rpm --root "$root" -e --noscripts oracle-tablespace-reports
expect "erase leaves no agent file" "" "$(ls "$root/etc/zabbix/zabbix_agentd.d/" "$root/etc/zabbix/zabbix_agent2.d/" 2>/dev/null | grep conf || true)"
finish
