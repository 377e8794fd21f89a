#!/bin/sh
# The packages that the build and the test suite need, installed where they
# are missing (scripts/install-missing.sh: nothing upgraded, no service
# started; the tests start the daemons they need on loopback and stop them).
# php-cgi gives the frontend's PHP without a web server: the server test
# serves the API with PHP's built-in one.
#   scripts/test-prerequisites.sh [EXTRA-PACKAGE...]
set -eu
exec "$(dirname "$0")/install-missing.sh" cmake ninja-build g++ libgtest-dev util-linux python3 \
  python3-yaml zabbix-agent zabbix-agent2 \
  postgresql zabbix-server-pgsql zabbix-frontend-php php-cli php-cgi php-pgsql "$@"
