#!/bin/sh
# Installs the Debian package with dpkg on this machine, as a first install,
# and checks what it put where, that the installed programs answer and that
# the agents take the installed configuration; then removes it and checks
# that no agent file is left behind. An earlier install of the package is
# purged first.
#   tests/packaging/package_test.sh PACKAGE.deb
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/expect.sh"
. "$here/../agent/agent_keys.sh"
package=$1
skip() { echo "skip $1"; }
share=/usr/share/oracle-tablespace-reports
conf=/etc/zabbix/zabbix_agentd.conf.d/userparameter_oracle_tablespace.conf
conf2=/etc/zabbix/zabbix_agent2.d/userparameter_oracle_tablespace.conf
expect "the package recommends an agent and man" "zabbix-agent | zabbix-agent2, man-db" \
  "$(dpkg-deb -f "$package" Recommends)"
dpkg --purge oracle-tablespace-reports >/dev/null 2>&1 || true
dpkg -i "$package" >/dev/null </dev/null
expect "agent configuration installed with /usr/bin paths" \
  "UserParameter=oracle.tablespace.discovery,/usr/bin/storelist" "$(grep discovery "$conf")"
expect "both agents' files link to it" "$share/userparameter_oracle_tablespace.conf $share/userparameter_oracle_tablespace.conf" \
  "$(readlink "$conf") $(readlink "$conf2")"
templates=""
for template in oracle_tablespaces_template oracle_tablespaces_template_active; do
  templates="$templates $template.yaml ${template}_7.0.yaml"
done
expect "the templates installed, passive and active, for 6.0 and 7.0" "$templates" \
  "$(for t in $templates; do [ -s "$share/$t" ] && printf ' %s' "$t"; done)"
expect "report job installed as a command, its SQL beside the template" "yes" \
  "$([ -x /usr/bin/oracle-tablespace-reports ] && [ -s $share/sql/usage.sql ] && echo yes)"
expect "the job's units and tmpfiles.d entry installed, not enabled" "yes no" \
  "$([ -s /lib/systemd/system/oracle-tablespace-reports.timer ] && [ -s /usr/lib/tmpfiles.d/oracle-tablespace-reports.conf ] && echo yes) $(ls /etc/systemd/system/timers.target.wants/oracle-tablespace-reports.timer >/dev/null 2>&1 && echo yes || echo no)"
# -a: a source install's page under /usr/local comes first where there is one.
expect "manual pages installed" "yes" "$(man -aw storeusage 2>/dev/null | grep -qx '/usr/share/man/man1/storeusage.1.gz' && echo yes)"
expect "copyright and changelog installed" "yes" \
  "$([ -s /usr/share/doc/oracle-tablespace-reports/copyright ] && [ -s /usr/share/doc/oracle-tablespace-reports/changelog.gz ] && echo yes)"
expect "programs stripped" "" "$(file -L /usr/bin/storelist /usr/bin/storeusage /usr/bin/storedetail /usr/bin/reportcell /usr/bin/storesnapshot | grep -v ', stripped' || true)"
data=$(mktemp -d /var/tmp/package_test.XXXXXX)
trap 'rm -rf "$data"' EXIT
# The job's units and tmpfiles.d entry as systemd itself reads them: the
# units verified, the entry applied to a scratch root whose users include
# the job's user, where it must make /tmp/oracle that user's, mode 755.
# A check whose tool is missing says so (CI installs systemd: none skips
# there).
if command -v systemd-analyze >/dev/null; then
  expect "systemd accepts the job's service and timer" "" \
    "$(systemd-analyze verify /lib/systemd/system/oracle-tablespace-reports.service \
        /lib/systemd/system/oracle-tablespace-reports.timer 2>&1)"
else
  skip "the job's units are not verified: no systemd-analyze (Debian's systemd package)"
fi
if command -v systemd-tmpfiles >/dev/null; then
  mkdir -p "$data/root/etc" "$data/root/tmp" "$data/root/usr/lib/tmpfiles.d"
  echo 'oracle:x:54321:54321::/home/oracle:/bin/sh' >"$data/root/etc/passwd"
  printf 'root:x:0:\noinstall:x:54321:\nzabbix:x:54322:\n' >"$data/root/etc/group"
  cp /usr/lib/tmpfiles.d/oracle-tablespace-reports.conf "$data/root/usr/lib/tmpfiles.d/"
  systemd-tmpfiles --root="$data/root" --create
  expect "systemd-tmpfiles makes /tmp/oracle the job user's, the agent's group's, 2750" "2750 54321 54322" \
    "$(stat -c '%a %u %g' "$data/root/tmp/oracle")"
  rm -rf "$data/root/tmp/oracle"
  sed -i '/^zabbix:/d' "$data/root/etc/group"
  systemd-tmpfiles --root="$data/root" --create 2>/dev/null || true
  expect "without the agent's group: the job user's, root's group, 755" "755 54321 0" \
    "$(stat -c '%a %u %g' "$data/root/tmp/oracle")"
  rm -rf "$data/root"
else
  skip "the tmpfiles.d entry is not applied: no systemd-tmpfiles (Debian's systemd package)"
fi
chmod 755 "$data"
cp "$here/../../examples/reports/"*.csv "$data/"
expect "installed storeusage answers" "50.00" "$("$here/../../scripts/with-data-dir.sh" "$data" /usr/bin/storeusage USERS pctfree)"
expect "installed storelist answers" '{"data":[{"{#TABLESPACE}":"SYSAUX"},{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"TEMP"},{"{#TABLESPACE}":"UNDOTBS1"},{"{#TABLESPACE}":"USERS"}]}' \
  "$("$here/../../scripts/with-data-dir.sh" "$data" /usr/bin/storelist)"
expect "installed storedetail answers" "READ ONLY" "$("$here/../../scripts/with-data-dir.sh" "$data" /usr/bin/storedetail USERS)"
expect "installed storesnapshot answers" '"USERS":"READ ONLY"' \
  "$("$here/../../scripts/with-data-dir.sh" "$data" /usr/bin/storesnapshot | grep -o '"USERS":"READ ONLY"')"
expect "installed reportcell answers" "7" "$("$here/../../scripts/with-data-dir.sh" "$data" /usr/bin/reportcell datafiles)"
agent_file_keys "$conf"
if command -v zabbix_agentd >/dev/null; then
  agent_keys "the agent, with the installed configuration," t "$here/../../scripts/with-data-dir.sh" "$data" zabbix_agentd
else
  skip "the agent is not asked: no zabbix_agentd (zabbix-agent)"
fi
if command -v zabbix_agent2 >/dev/null; then
  agent_keys "agent 2, with the installed configuration," s "$here/../../scripts/with-data-dir.sh" "$data" zabbix_agent2
else
  skip "agent 2 is not asked: no zabbix_agent2 (zabbix-agent2)"
fi
dpkg -i "$package" >/dev/null </dev/null
expect "a second install asks nothing and changes nothing" "$share/userparameter_oracle_tablespace.conf" "$(readlink "$conf")"
dpkg -r oracle-tablespace-reports >/dev/null </dev/null
expect "removal leaves no agent file" "" "$(ls "$conf" "$conf2" 2>/dev/null || true)"
expect "nor the programs" "" "$(ls /usr/bin/storeusage 2>/dev/null || true)"
dpkg --purge oracle-tablespace-reports >/dev/null

# Each agent layout, with a foreign /tmp/oracle: in a private mount
# namespace whose /tmp is a fresh sticky tmpfs, /etc/zabbix laid out as
# Debian's agent packages lay it out (this machine's, copied) or as Zabbix's
# own (the same configuration with zabbix_agentd.d/), and the job's user
# oracle known; someone else has made /tmp/oracle, with a link in it.
# The package removes it and makes it the job's; it links the agent file
# where each agent's Include line says, once; the real agents answer every
# key; removal takes the links away.
if [ -f /etc/zabbix/zabbix_agentd.conf ] && command -v unshare >/dev/null; then
  for layout in debian zabbix; do
    etc=$data/$layout
    cp -a /etc/zabbix "$etc"
    rm -f "$etc"/*/userparameter_oracle_tablespace.conf
    if [ "$layout" = zabbix ]; then
      mv "$etc/zabbix_agentd.conf.d" "$etc/zabbix_agentd.d"
      sed -i 's,^Include=/etc/zabbix/zabbix_agentd.conf.d/,Include=/etc/zabbix/zabbix_agentd.d/,' "$etc/zabbix_agentd.conf"
      agentd_dir=/etc/zabbix/zabbix_agentd.d
    else
      agentd_dir=/etc/zabbix/zabbix_agentd.conf.d
    fi
    cp /etc/passwd "$data/passwd"
    echo 'oracle:x:54321:54321::/home/oracle:/bin/sh' >>"$data/passwd"
    unshare --mount --propagation private env here="$here" package="$package" data="$data" etc="$etc" \
      layout="$layout" agentd_dir="$agentd_dir" sh -c '
      set -eu
      . "$here/../support/expect.sh"
      . "$here/../agent/agent_keys.sh"
      mount -t tmpfs -o mode=1777 tmpfs /tmp
      mount --bind "$data/passwd" /etc/passwd
      mount --bind "$etc" /etc/zabbix
      # A source install'"'"'s tmpfiles.d entry in /usr/local would stand in
      # for the package'"'"'s.
      if [ -d /usr/local/lib/tmpfiles.d ]; then mount -t tmpfs tmpfs /usr/local/lib/tmpfiles.d; fi
      setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c "mkdir -m 777 /tmp/oracle && ln -s /etc/zabbix/zabbix_agentd.conf /tmp/oracle/.lock"
      dpkg -i "$package" >/dev/null 2>"$data/dpkg.err" </dev/null
      expect "$layout layout: a foreign /tmp/oracle is told" "yes" \
        "$(grep -q "/tmp/oracle was made by nobody, not by the report job.s user oracle, or holds what the job did not write: removed and made again" "$data/dpkg.err" && echo yes || cat "$data/dpkg.err")"
      group=$(getent group zabbix | cut -d: -f3 || true)
      expect "$layout layout: and not taken over: made again, empty, the job user.s" "$(if [ -n "$group" ]; then echo "2750 54321 $group"; else echo "755 54321 0"; fi) " \
        "$(stat -c "%a %u %g" /tmp/oracle) $(ls -A /tmp/oracle)"
      expect "$layout layout: the agent file linked where each agent includes, once" \
        "/etc/zabbix/zabbix_agent2.d/userparameter_oracle_tablespace.conf $agentd_dir/userparameter_oracle_tablespace.conf" \
        "$(grep -l -R "^UserParameter=oracle.tablespace.discovery," /etc/zabbix | LC_ALL=C sort | tr "\n" " " | sed "s/ \$//")"
      mkdir "$data/reports"
      cp "$here/../../examples/reports/"*.csv "$data/reports/"
      chmod 755 "$data/reports"
      agent_keys "$layout layout: the agent" t "$here/../../scripts/with-data-dir.sh" "$data/reports" zabbix_agentd
      if command -v zabbix_agent2 >/dev/null; then
        agent_keys "$layout layout: agent 2" s "$here/../../scripts/with-data-dir.sh" "$data/reports" zabbix_agent2
      fi
      rm -rf "$data/reports"
      dpkg -r oracle-tablespace-reports >/dev/null </dev/null
      expect "$layout layout: removal leaves no agent file" "" "$(grep -l -R "^UserParameter=oracle" /etc/zabbix || true)"
      dpkg --purge oracle-tablespace-reports >/dev/null
      finish
    ' || expect "the $layout layout's checks pass" 0 $?
  done
else
  skip "the agent layouts are not tried: no /etc/zabbix/zabbix_agentd.conf (zabbix-agent) or unshare"
fi
finish
