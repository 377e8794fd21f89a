#!/bin/sh
# The packages that the build and the test suite need, installed where they
# are missing (scripts/install-missing.sh: no service started; an installed
# package is upgraded only where a new one needs a newer version of it). The
# tests start the daemons they need on loopback and stop them. php-cgi gives
# the frontend's PHP without a web server: the server test serves the API
# and the frontend with PHP's built-in one, and looks at the template's
# dashboard with headless chromium (chromium-driver, python3-selenium). man-db gives man, with which the install test
# finds the manual pages. Zabbix 6.0 is this machine's (Debian 12); its
# proxy, which conflicts with the server package, is unpacked under
# /var/cache/oracle-tablespace-reports/. Zabbix 7.0 runs chrooted in a Debian
# 13 root built once and cached (scripts/zabbix7-root.sh).
# tests/install/prerequisites_test.sh checks that these bring every command
# the tests run.
#   scripts/test-prerequisites.sh [EXTRA-PACKAGE...]
#   scripts/test-prerequisites.sh --list    (the packages, one a line)
set -eu
# nodejs runs the Oracle PL/SQL grammar that the report job's scripts are
# checked against (tests/oracle_job/sqlplus_grammar, its npm packages pinned in its
# package-lock.json and installed here with npm ci); npm only where no npm
# came with nodejs.
here=$(cd "$(dirname "$0")" && pwd)
packages="cmake ninja-build g++ libgtest-dev util-linux python3 python3-yaml man-db zabbix-agent
  zabbix-agent2 debootstrap postgresql zabbix-server-pgsql zabbix-frontend-php php-cli php-cgi
  php-pgsql nodejs chromium chromium-driver python3-selenium"
# libfuse3-dev and pkg-config build the FUSE file system that never answers,
# which the storage tests mount (tests/unit/storage/hung_fs.cpp).
packages="$packages libfuse3-dev pkg-config"
# shellcheck disable=SC2086
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' $packages
  exit 0
fi
# shellcheck disable=SC2086
"$here/install-missing.sh" $packages "$@"
command -v npm >/dev/null || "$here/install-missing.sh" npm
if command -v npm >/dev/null; then
  (cd "$here/../tests/oracle_job/sqlplus_grammar" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
"$here/unpack-zabbix-proxy.sh" /var/cache/oracle-tablespace-reports/zabbix-proxy
if [ "$(id -u)" -eq 0 ]; then
  "$here/zabbix7-root.sh" >/dev/null
fi
