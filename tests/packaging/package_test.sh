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
expect "programs stripped" "" "$(file -L /usr/bin/storelist /usr/bin/storeusage /usr/bin/storedetail /usr/bin/reportcell /usr/bin/storesnapshot /usr/bin/storestates /usr/lib/oracle-tablespace-reports/reportjob | grep -v ', stripped' || true)"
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

# Each agent layout, with a foreign /tmp/oracle, then removal: in a private
# mount namespace whose /tmp is a fresh sticky tmpfs, /etc/zabbix laid out as
# Debian's agent packages lay it out (this machine's, copied), as Zabbix's
# own (the same configuration with zabbix_agentd.d/), or with agent 2's
# include directory deeper (zabbix_agent2.d/userparams/) and the agent's
# outside /etc/zabbix; /etc/systemd and /etc/default copies, and the job's
# user oracle known. User nobody has made /tmp/oracle: a directory with a
# link in it, a link to /proc, or, in the last layout, a directory with a
# report in it made again and again in a loop while the package installs.
# The package puts the job's own empty directory in its place (one it cannot
# replace, it names); it links the agent file where each agent's Include
# line says, once, and records where; the real agents answer every key. Then, with the timer enabled and a
# settings file, under a systemd that runs (/run/systemd/system, and a
# stand-in systemctl that logs what it is asked): removal stops the timer and
# the service, takes the timer's enable link and every agent link away,
# keeps the settings file and says so, and both agents start; purge takes
# the settings file.
if [ -f /etc/zabbix/zabbix_agentd.conf ] && command -v unshare >/dev/null; then
  cp /etc/passwd "$data/passwd"
  echo 'oracle:x:54321:54321::/home/oracle:/bin/sh' >>"$data/passwd"
  printf '#!/bin/sh\necho "$*" >>%s/systemctl.log\n' "$data" >"$data/systemctl"
  printf '#!/bin/sh\nexit 0\n' >"$data/policy-rc.d"
  chmod 755 "$data/systemctl" "$data/policy-rc.d"
  for layout in debian zabbix nested; do
    etc=$data/$layout
    cp -a /etc/zabbix "$etc"
    rm -f "$etc"/*/userparameter_oracle_tablespace.conf
    agentd_dir=/etc/zabbix/zabbix_agentd.conf.d agent2_dir=/etc/zabbix/zabbix_agent2.d
    case $layout in
    zabbix)
      mv "$etc/zabbix_agentd.conf.d" "$etc/zabbix_agentd.d"
      sed -i 's,^Include=/etc/zabbix/zabbix_agentd.conf.d/,Include=/etc/zabbix/zabbix_agentd.d/,' "$etc/zabbix_agentd.conf"
      agentd_dir=/etc/zabbix/zabbix_agentd.d
      ;;
    nested)
      agentd_dir=$data/outside agent2_dir=/etc/zabbix/zabbix_agent2.d/userparams
      mkdir "$agentd_dir" "$etc/zabbix_agent2.d/userparams"
      sed -i "s,^Include=/etc/zabbix/zabbix_agentd.conf.d/,Include=$agentd_dir/," "$etc/zabbix_agentd.conf"
      sed -i 's,^Include=/etc/zabbix/zabbix_agent2.d/\*,Include=/etc/zabbix/zabbix_agent2.d/userparams/*,' "$etc/zabbix_agent2.conf"
      ;;
    esac
    : >"$data/systemctl.log"
    unshare --mount --propagation private env here="$here" package="$package" data="$data" etc="$etc" \
      layout="$layout" agentd_dir="$agentd_dir" agent2_dir="$agent2_dir" sh -c '
      set -eu
      . "$here/../support/expect.sh"
      . "$here/../agent/agent_keys.sh"
      file=userparameter_oracle_tablespace.conf
      mount -t tmpfs -o mode=1777 tmpfs /tmp
      mount --bind "$data/passwd" /etc/passwd
      mount --bind "$etc" /etc/zabbix
      for kept in default systemd; do
        cp -a "/etc/$kept" "$etc.$kept"
        mount --bind "$etc.$kept" "/etc/$kept"
      done
      # A source install'"'"'s tmpfiles.d entry in /usr/local would stand in
      # for the package'"'"'s.
      if [ -d /usr/local/lib/tmpfiles.d ]; then mount -t tmpfs tmpfs /usr/local/lib/tmpfiles.d; fi
      nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c "$1"; }
      made="/tmp/oracle was made by nobody, not by the report job.s user oracle, or holds what the job did not write: removed and made again"
      loop=""
      case $layout in
      debian) nobody "mkdir -m 777 /tmp/oracle && ln -s /etc/zabbix/zabbix_agentd.conf /tmp/oracle/.lock" ;;
      zabbix)
        nobody "ln -s /proc /tmp/oracle"
        made="/tmp/oracle is a symbolic link (to /proc) that nobody made: removed, and a directory made for the report job.s user oracle"
        ;;
      nested)
        nobody "while :; do mkdir /tmp/oracle 2>/dev/null && : >/tmp/oracle/storeusage.csv; done" &
        loop=$!
        tries=0
        while [ ! -e /tmp/oracle/storeusage.csv ] && [ "$tries" -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
        ;;
      esac
      dpkg -i "$package" >/dev/null 2>"$data/dpkg.err" </dev/null
      if [ -n "$loop" ]; then
        kill "$loop"
        wait "$loop" 2>/dev/null || true
      fi
      expect "$layout layout: a foreign /tmp/oracle is told" "yes" \
        "$(grep -q "$made" "$data/dpkg.err" && ! grep -q "could not be made" "$data/dpkg.err" && echo yes || cat "$data/dpkg.err")"
      group=$(getent group zabbix | cut -d: -f3 || true)
      expect "$layout layout: and not taken over: made again, empty, the job user.s" "$(if [ -n "$group" ]; then echo "2750 54321 $group"; else echo "755 54321 0"; fi) " \
        "$(stat -c "%a %u %g" /tmp/oracle) $(ls -A /tmp/oracle)"
      links="$agent2_dir/$file $agentd_dir/$file"
      expect "$layout layout: the agent file linked where each agent includes, once" "$links" \
        "$(grep -l -s -R "^UserParameter=oracle.tablespace.discovery," /etc/zabbix "$agentd_dir" | LC_ALL=C sort -u | tr "\n" " " | sed "s/ \$//")"
      expect "$layout layout: and where, recorded" "$links" \
        "$(LC_ALL=C sort /var/lib/oracle-tablespace-reports/agent-links | tr "\n" " " | sed "s/ \$//")"
      mkdir "$data/reports"
      cp "$here/../../examples/reports/"*.csv "$data/reports/"
      chmod 755 "$data/reports"
      agent_keys "$layout layout: the agent" t "$here/../../scripts/with-data-dir.sh" "$data/reports" zabbix_agentd
      if command -v zabbix_agent2 >/dev/null; then
        agent_keys "$layout layout: agent 2" s "$here/../../scripts/with-data-dir.sh" "$data/reports" zabbix_agent2
      fi
      rm -rf "$data/reports"
      if [ "$layout" = nested ]; then
        # One that cannot be replaced (here /tmp read-only, in a namespace
        # of its own) is told, not taken over.
        expect "$layout layout: a /tmp/oracle that cannot be replaced is told" "yes" \
          "$(unshare --mount --propagation private sh -c "mount -t tmpfs -o mode=1777 tmpfs /tmp &&
            setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c \"mkdir /tmp/oracle && : >/tmp/oracle/storeusage.csv\" &&
            mount -o remount,ro /tmp && /usr/lib/oracle-tablespace-reports/host-setup install 2>&1" |
            grep -q "could not be made for the report job.s user oracle in three tries: it is nobody.s, or holds what the job did not write; it cannot be removed" && echo yes)"
      fi

      # systemctl works on the files here (SYSTEMD_OFFLINE), not through a
      # systemd that runs outside this namespace.
      timer=oracle-tablespace-reports.timer
      wants=/etc/systemd/system/timers.target.wants/$timer
      if command -v systemctl >/dev/null; then
        SYSTEMD_OFFLINE=1 systemctl enable --quiet "$timer"
      else
        mkdir -p "${wants%/*}"
        ln -s "/lib/systemd/system/$timer" "$wants"
      fi
      expect "$layout layout: the timer enabled" "/lib/systemd/system/$timer" "$(readlink "$wants")"
      cp /usr/share/oracle-tablespace-reports/examples/oracle-tablespace-reports.default /etc/default/oracle-tablespace-reports
      systemctl=$(command -v systemctl || true)
      if [ -n "$systemctl" ]; then
        mkdir -p /run/systemd
        mount -t tmpfs tmpfs /run/systemd
        mkdir /run/systemd/system
        mount --bind "$data/systemctl" "$systemctl"
        if [ -e /usr/sbin/policy-rc.d ]; then mount --bind "$data/policy-rc.d" /usr/sbin/policy-rc.d; fi
      fi
      dpkg -r oracle-tablespace-reports >/dev/null 2>"$data/dpkg.err" </dev/null
      if [ -n "$systemctl" ]; then
        umount "$systemctl" /run/systemd
        if [ -e /usr/sbin/policy-rc.d ]; then umount /usr/sbin/policy-rc.d; fi
        expect "$layout layout: removal stops the timer and the service where systemd runs" \
          "stop oracle-tablespace-reports.timer oracle-tablespace-reports.service" "$(grep "^stop" "$data/systemctl.log" || true)"
        expect "$layout layout: systemctl is-enabled: the timer is no longer enabled" "not enabled" \
          "$(state=$(SYSTEMD_OFFLINE=1 systemctl is-enabled "$timer" 2>/dev/null || true); case $state in "" | not-found | disabled) echo not enabled ;; *) echo "$state" ;; esac)"
      else
        echo "skip $layout layout: no stop under a running systemd is asked: no systemctl (systemd)"
      fi
      expect "$layout layout: removal takes the timer.s enable link" "" "$(ls "$wants" 2>/dev/null || true)"
      expect "$layout layout: removal keeps the settings file, and says so" "yes" \
        "$([ -f /etc/default/oracle-tablespace-reports ] && grep -q "/etc/default/oracle-tablespace-reports is kept: purge removes it" "$data/dpkg.err" && echo yes || cat "$data/dpkg.err")"
      expect "$layout layout: removal leaves no agent file or link, and no record" "" \
        "$(find /etc/zabbix "$agentd_dir" -name "$file" || true)$(ls /var/lib/oracle-tablespace-reports 2>/dev/null || true)"
      # Each agent given its configuration by name (agent 2 reads its own
      # without -c only where it can).
      expect "$layout layout: the agent starts after removal" "agent.ping [u|1]" \
        "$(zabbix_agentd -c /etc/zabbix/zabbix_agentd.conf -t agent.ping 2>&1 | tr -s " ")"
      if command -v zabbix_agent2 >/dev/null; then
        expect "$layout layout: agent 2 starts after removal" "agent.ping [s|1]" \
          "$(zabbix_agent2 -c /etc/zabbix/zabbix_agent2.conf -t agent.ping 2>&1 | tr -s " ")"
      fi
      dpkg --purge oracle-tablespace-reports >/dev/null
      expect "$layout layout: purge takes the settings file and the timer.s record" "" \
        "$(ls /etc/default/oracle-tablespace-reports /var/lib/systemd/deb-systemd-helper-enabled/$timer.dsh-also 2>/dev/null || true)"
      finish
    ' || expect "the $layout layout's checks pass" 0 $?
  done
else
  skip "the agent layouts are not tried: no /etc/zabbix/zabbix_agentd.conf (zabbix-agent) or unshare"
fi
finish
