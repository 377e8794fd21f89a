#!/bin/sh
# The packages that the build and the test suite need, installed where they
# are missing (scripts/install-missing.sh: nothing upgraded, no service
# started; the tests start the daemons they need on loopback and stop them).
# php-cgi gives the frontend's PHP without a web server: the server test
# serves the API with PHP's built-in one. Zabbix 6.0 is this machine's
# (Debian 12); its proxy, which conflicts with the server package, is
# unpacked under /var/cache/oracle-tablespace-reports/. Zabbix 7.0 runs
# chrooted in a Debian 13 root built once and cached (scripts/zabbix7-root.sh).
#   scripts/test-prerequisites.sh [EXTRA-PACKAGE...]
set -eu
here=$(dirname "$0")
"$here/install-missing.sh" cmake ninja-build g++ libgtest-dev util-linux python3 \
  python3-yaml zabbix-agent zabbix-agent2 debootstrap \
  postgresql zabbix-server-pgsql zabbix-frontend-php php-cli php-cgi php-pgsql "$@"
"$here/unpack-zabbix-proxy.sh" /var/cache/oracle-tablespace-reports/zabbix-proxy
if [ "$(id -u)" -eq 0 ]; then
  "$here/zabbix7-root.sh" >/dev/null
fi
