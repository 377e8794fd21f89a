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
# within its section, without the fences and the list item's indentation.
block() {
  awk -v heading="$1" -v n="$2" '
    /^[ \t]*```/ {
      if (fenced) { fenced = 0; if (inside && count == n) exit; next }
      fenced = 1; if (inside) { count++; match($0, /^[ \t]*/); indent = RLENGTH }; next
    }
    !fenced && /^#/ { if (inside) exit; inside = ($0 == heading); next }
    fenced && inside && count == n { print substr($0, indent + 1) }
  ' "$docs"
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

echo "== Installing"
mkdir -p /root/build/package
ln -s "$package" /root/build/package/
install=$(block "## Installing" 1 | grep '^dpkg -i ')
echo "\$ $install"
as_root "$install"
ls -ld /tmp/oracle
echo "== The first run"
first="### A database that is not a container database, with operating-system authentication"
echo "\$ (as oracle) $(block "$first" 1)"
as_oracle "$(block "$first" 1)"
echo "\$ $(block "$first" 2)"
as_root "$(block "$first" 2)"
echo "== Checking the setup"
cp /usr/share/$name/examples/$name.cron /etc/cron.d/$name
check=$(block "## Checking the setup" 1)
echo "\$ $check"
as_root "$check"
# mistake LABEL SETUP UNDO: the check's lines other than ok with SETUP done
# (by sh, as root), then with UNDO done.
mistake() {
  echo "-- $1"
  as_root "$2"
  as_root "$check" | grep -v '^ok '
  as_root "$3"
}
mistake "root runs the check" ":" ":"
as_root "oracle-tablespace-reports --check; echo \$?" | grep -v '^ok '
mistake "ORC for ORCL" "sed -i 's/^ORACLE_SID=.*/ORACLE_SID=ORC/' $settings" "sed -i 's/^ORACLE_SID=.*/ORACLE_SID=ORCL/' $settings"
mistake "no Oracle home" "cp $settings /root/settings; sed -i -e '/^ORACLE_HOME=/d' -e 's/^ORACLE_SID=.*/ORACLE_SID=ORC/' $settings" "cp /root/settings $settings"
mistake "older grants" "cp /u01/app/oracle/standin/ORCL.json /root/; sed -i -e '/\"SYS.DBA_/d' -e '/\"SYS.DATABASE_PROPERTIES\"/d' /u01/app/oracle/standin/ORCL.json" "cp /root/ORCL.json /u01/app/oracle/standin/"
mistake "the agent file unlinked" "rm /etc/zabbix/zabbix_agentd.conf.d/userparameter_oracle_tablespace.conf" "/usr/lib/$name/host-setup install"
mistake "no cron line" "rm /etc/cron.d/$name" "cp /usr/share/$name/examples/$name.cron /etc/cron.d/$name"
mistake "no cron" "mv /usr/sbin/cron /root/cron" "mv /root/cron /usr/sbin/cron"
echo "-- root runs the job, fresh host"
rm -rf /tmp/oracle
as_root "oracle-tablespace-reports; echo \$?"
ls -ld /tmp/oracle
as_root "runuser -u oracle -- oracle-tablespace-reports; echo \$?"
ls -ld /tmp/oracle
echo "-- root runs the job, /tmp/oracle oracle's"
as_root "oracle-tablespace-reports; echo \$?"
as_root "$check"
echo "== Removal"
mkdir -p /etc/systemd/system/timers.target.wants
ln -s /lib/systemd/system/$name.timer /etc/systemd/system/timers.target.wants/$name.timer
find / -xdev -name "*$name*" -o -name 'userparameter_oracle*' | grep -v -e ^/root/fresh -e ^/usr/share/ -e ^/usr/lib/$name/ -e ^/usr/share/doc
removal=$(block "## Removal" 1)
echo "\$ $removal"
as_root "$removal"
find / -xdev -name "*$name*" -o -name 'userparameter_oracle*' | grep -v -e ^/root/fresh
zabbix_agentd -t agent.ping
as_root "apt-get purge oracle-tablespace-reports"
find / -xdev -name "*$name*" -o -name 'userparameter_oracle*' | grep -v -e ^/root/fresh
for process in /proc/[0-9]*; do tr '\\000' ' ' <$process/cmdline; echo; done
finish
