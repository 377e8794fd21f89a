#!/bin/sh
# The packages that the build and the test suite need, installed where they
# are missing (scripts/install-missing.sh: nothing upgraded, no service
# started; the tests start the daemons they need on loopback and stop them).
# php-cgi gives the frontend's PHP without a web server: the server test
# serves the API with PHP's built-in one.
#   scripts/test-prerequisites.sh [EXTRA-PACKAGE...]
set -eu
# nodejs runs the Oracle PL/SQL grammar that the report job's scripts are
# checked against (tests/sqlplus_grammar, its npm packages pinned in its
# package-lock.json and installed here with npm ci); npm only where no npm
# came with nodejs.
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-missing.sh" cmake ninja-build g++ libgtest-dev util-linux python3 \
  python3-yaml zabbix-agent zabbix-agent2 \
  postgresql zabbix-server-pgsql zabbix-frontend-php php-cli php-cgi php-pgsql nodejs "$@"
command -v npm >/dev/null || "$here/install-missing.sh" npm
if command -v npm >/dev/null; then
  (cd "$here/../tests/sqlplus_grammar" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
