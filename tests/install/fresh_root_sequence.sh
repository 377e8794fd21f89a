#!/bin/sh
# Run by fresh_root_test.sh as root inside the throwaway root, with this
# directory bound on /root/fresh: the package (PACKAGE), docs/operations.md,
# expect.sh and the stand-in sqlplus beside it.
#   fresh_root_sequence.sh PACKAGE
set -u
fresh=$(dirname "$0")
package=$1
# shellcheck source=../support/expect.sh
. "$fresh/expect.sh"
docs=$fresh/operations.md
name=oracle-tablespace-reports
home=/u01/app/oracle/product/19.0.0/dbhome_1
settings=/etc/default/$name

# block HEADING N: the Nth fenced block after the line HEADING of the docs,
# within its section, without the fences and the list item's indentation;
# a line that says so where there is none, which no output matches.
block() {
  text=$(awk -v heading="$1" -v n="$2" '
    /^[ \t]*```/ {
      if (fenced) { fenced = 0; if (inside && count == n) exit; next }
      fenced = 1; if (inside) { count++; match($0, /^[ \t]*/); indent = RLENGTH }; next
    }
    !fenced && /^#/ { if (inside) exit; inside = ($0 == heading); next }
    fenced && inside && count == n { print substr($0, indent + 1) }
  ' "$docs")
  printf '%s\n' "${text:-(no block $2 after $1 in operations.md)}"
}
# same LABEL EXPECTED ACTUAL: ACTUAL's lines as EXPECTED's, where "..." in a
# line of EXPECTED stands for any text, and a line "..." alone for any
# lines.
same() {
  if printf '%s\n' "$3" | awk -v expected="$2" '
      # fits(LINE, PATTERN): LINE as PATTERN, "..." in it any text.
      function fits(line, pattern,   parts, count, i, at) {
        count = split(pattern, parts, /\.\.\./)
        if (count == 1) return line == pattern
        if (substr(line, 1, length(parts[1])) != parts[1]) return 0
        line = substr(line, length(parts[1]) + 1)
        for (i = 2; i < count; i++) {
          at = index(line, parts[i]); if (!at) return 0
          line = substr(line, at + length(parts[i]))
        }
        return length(line) >= length(parts[count]) && substr(line, length(line) - length(parts[count]) + 1) == parts[count]
      }
      { actual[++lines] = $0 }
      END {
        patterns = split(expected, pattern, "\n")
        for (p = 1; p <= patterns; p++) {
          if (pattern[p] == "...") {
            # any lines, up to the first that the next pattern fits
            if (p == patterns) { line = lines; continue }
            while (line < lines && !fits(actual[line + 1], pattern[p + 1])) line++
            continue
          }
          if (++line > lines || !fits(actual[line], pattern[p])) exit 1
        }
        exit line != lines
      }'; then
    echo "ok   $1"
  else
    echo "FAIL $1: the docs show"
    printf '%s\n' "$2" | sed 's/^/  | /'
    echo "  but it printed"
    printf '%s\n' "$3" | sed 's/^/  > /'
    failures=$((failures + 1))
  fi
}
# as_oracle COMMANDS: COMMANDS run by sh as oracle, with the database's
# environment as oraenv sets it.
as_oracle() {
  runuser -u oracle -- env ORACLE_HOME=$home ORACLE_SID=ORCL PATH="$home/bin:$PATH" sh -c "cd; $1" 2>&1
}
# as_root COMMANDS: COMMANDS run by sh as root, in root's home.
as_root() { sh -c "cd; $1" 2>&1; }

# Oracle's part, as its installation leaves the host: the software owner
# oracle in oinstall, the home, and oratab's line for the database ORCL. The
# home's sqlplus is the stand-in, keeping the database's users and grants.
groupadd oinstall
useradd -m -g oinstall -s /bin/bash oracle
install -d -o oracle -g oinstall $home/bin /u01/app/oracle/standin
install -m 755 "$fresh/sqlplus-standin" $home/bin/sqlplus-standin
cat >$home/bin/sqlplus <<EOF
#!/bin/sh
exec env NLS_LANG=\${NLS_LANG:-AMERICAN_AMERICA.AL32UTF8} STANDIN_STATE=/u01/app/oracle/standin \\
  STANDIN_SCENARIO=ORCL=noncdb STANDIN_HOME=ORCL:$home python3 $home/bin/sqlplus-standin "\$@"
EOF
chmod 755 $home/bin/sqlplus
echo "ORCL:$home:N" >/etc/oratab

# The package, as Installing gives it (built on the machine that runs the
# test, as scripts/package.sh builds it), onto a host where Oracle is.
mkdir -p /root/build/package
ln -s "$package" /root/build/package/
install=$(block "## Installing" 1 | grep '^dpkg -i ')
same "Installing: dpkg -i" "$(block "## Installing" 2)" "$(as_root "$install")"
expect "Installing: /tmp/oracle made at install, the agent's group's" "drwxr-s--- oracle zabbix" \
  "$(stat -c '%A %U %G' /tmp/oracle)"

# The first run, on a database that is not a container database.
first="### A database that is not a container database, with operating-system authentication"
same "The first run: the monitoring user, as oracle" "$(block "$first" 2)" "$(as_oracle "$(block "$first" 1)")"
same "The first run: the settings and the first run, as root" "$(block "$first" 4)" "$(as_root "$(block "$first" 3)")"
# Cron, where systemd does not run (installed in this root already).
expect "The first run: cron runs it" "" "$(as_root "$(block "$first" 5 | grep -v '^apt-get install')")"
# The line's command, as cron runs it: with cron's PATH, as the user it names.
user=$(awk '!/^#/ && NF { print $6 }' /etc/cron.d/$name)
command=$(awk '!/^#/ && NF { $1 = $2 = $3 = $4 = $5 = $6 = ""; print }' /etc/cron.d/$name)
expect "the cron line runs the job as oracle, and it succeeds" "oracle 0" \
  "$user $(runuser -u "$user" -- env -i PATH=/usr/bin:/bin sh -c "$command 2>/dev/null; echo \$?")"

# The setup check on the correct setup, then on each mistake: the lines
# that differ from the correct setup's, the status, and the check again
# once the fix it names is done.
check=$(block "## Checking the setup" 1)
correct=$(as_root "$check")
same "Checking the setup: the correct setup" "$(block "## Checking the setup" 2)" "$correct"
lines="" statuses="" mended=""
# mistake LABEL SETUP [FIX]: SETUP done by sh as root, the check run; then
# FIX, or else what the failing line says to do as root.
mistake() {
  as_root "$2" >/dev/null
  out=$(as_root "$check")
  lines="$lines$(printf '%s\n' "$out" | grep -v -x -F "$correct" | grep -v -x '[0-9]*')
"
  statuses="$statuses $(printf '%s\n' "$out" | tail -n 1)"
  fix=${3:-$(printf '%s\n' "$out" | sed -n 's/^FAIL .*; as root: //p' | head -n 1)}
  mended="$mended $(as_root "$fix" >/dev/null; echo $?)/$(as_root "$check" | tail -n 1)"
}
# Root runs the check itself.
lines="$lines$(as_root "oracle-tablespace-reports --check" | grep -v -x -F "$correct")
"
statuses="$statuses $(as_root "oracle-tablespace-reports --check >/dev/null; echo \$?")"
mistake "ORC for ORCL" "sed -i 's/^ORACLE_SID=.*/ORACLE_SID=ORC/' $settings" "sed -i 's/^ORACLE_SID=.*/ORACLE_SID=ORCL/' $settings"
mistake "no Oracle home" "cp $settings /root/settings; sed -i -e '/^ORACLE_HOME=/d' -e 's/^ORACLE_SID=.*/ORACLE_SID=ORC/' $settings" \
  "cp /root/settings $settings"
# (monitoring_user.sql of an earlier version granted the CDB_ views, not the DBA_ views)
mistake "older grants" "sed -i -e '/\"SYS.DBA_/d' -e '/\"SYS.DATABASE_PROPERTIES\"/d' /u01/app/oracle/standin/ORCL.json" \
  "runuser -u oracle -- env ORACLE_HOME=$home ORACLE_SID=ORCL $home/bin/sqlplus -S / as sysdba @/usr/share/$name/sql/monitoring_user.sql 'OPS\$ORACLE' EXTERNALLY"
mistake "the agent file unlinked" "rm /etc/zabbix/zabbix_agentd.conf.d/userparameter_oracle_tablespace.conf"
# (its fix started the agent: stopped again, as the root keeps it)
service zabbix-agent stop >/dev/null
mistake "no cron line" "rm /etc/cron.d/$name"
mistake "no cron" "mv /usr/sbin/cron /root/cron" "mv /root/cron /usr/sbin/cron"
same "Checking the setup: each mistake's lines" "$(block "## Checking the setup" 3)" "$(printf '%s' "$lines")"
expect "Checking the setup: each mistake fails the check" " 1 1 1 1 1 1 1" "$statuses"
expect "Checking the setup: and passes once mended as the line says" " 0/0 0/0 0/0 0/0 0/0 0/0" "$mended"

# The job run by root by hand: on a fresh host (nothing has made
# /tmp/oracle: no systemd-tmpfiles at boot), then while it is oracle's.
rm -r /tmp/oracle
expect "the check on a fresh host: the missing directory noted, with the command that makes it" \
  "note  /tmp/oracle: missing; the job's first run makes it (readable by everyone), or as root: /usr/lib/$name/host-setup install/0" \
  "$(as_root "$check" | grep /tmp/oracle:)/$(as_root "$check" | tail -n 1)"
runs=$(as_root "oracle-tablespace-reports; echo \$?")
expect "root runs the job on a fresh host: no /tmp/oracle made for root" "no" "$([ -e /tmp/oracle ] && echo yes || echo no)"
expect "and the next run, as oracle, makes it oracle's" "0 drwxr-xr-x oracle" \
  "$(as_root "runuser -u oracle -- oracle-tablespace-reports 2>/dev/null; echo \$?") $(stat -c '%A %U' /tmp/oracle)"
runs="$runs
$(as_root "oracle-tablespace-reports; echo \$?")"
same "Checking the setup: root's runs" "$(block "## Checking the setup" 4)" "$runs"

# Removal with the timer enabled (systemctl enable's link; systemd does not
# run here), then the purge.
mkdir -p /etc/systemd/system/timers.target.wants
ln -s /lib/systemd/system/$name.timer /etc/systemd/system/timers.target.wants/$name.timer
same "Removal: what stays is said" "$(block "## Removal" 2)" \
  "$(echo y | as_root "$(block "## Removal" 1)" | grep "^$name:")"
# left: what is left of the package (dpkg's own record of it aside).
left() {
  find / /tmp -xdev \( -name "*$name*" -o -name 'userparameter_oracle*' -o -path /tmp/oracle \) \
    ! -path '/root/*' ! -path "/var/lib/dpkg/info/$name.*" -prune | sort | tr '\n' ' '
}
expect "Removal: the enable link, the agent link and the record gone; what deb-systemd-helper keeps till purge; the settings" \
  "/etc/cron.d/$name $settings /tmp/oracle /var/lib/systemd/deb-systemd-helper-enabled/$name.timer.dsh-also " "$(left)"
expect "Removal: the agent answers without the keys" "agent.ping [u|1]/ZBX_NOTSUPPORTED" \
  "$(zabbix_agentd -t agent.ping | sed 's/  */ /')/$(zabbix_agentd -t oracle.tablespace.discovery | grep -o ZBX_NOTSUPPORTED)"
echo y | as_root "apt-get purge $name" >/dev/null
expect "Purge: the settings and deb-systemd-helper's record gone; the cron line and /tmp/oracle stay, as said" \
  "/etc/cron.d/$name /tmp/oracle " "$(left)"
expect "nothing of it runs" "" \
  "$(for process in /proc/[0-9]*; do tr '\000' ' ' <"$process/cmdline" 2>/dev/null; echo; done | grep -e "/usr/bin/[o]racle" -e "[r]eportjob" -e "[s]qlplus" -e "[z]abbix_agent" || true)"
finish
