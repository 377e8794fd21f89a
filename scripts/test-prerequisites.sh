#!/bin/sh
# The packages that the build and the test suite need, installed where they
# are missing (scripts/install-missing.sh: no service started; an installed
# package is upgraded only where a new one needs a newer version of it). The
# tests start the daemons they need on loopback and stop them. php-cgi gives
# the frontend's PHP without a web server: the server test serves the API
# with PHP's built-in one. gives man, with which the install test
# finds the manual pages. tests/install/prerequisites_test.sh checks that
# these bring every command the tests run.
#   scripts/test-prerequisites.sh [EXTRA-PACKAGE...]
#   scripts/test-prerequisites.sh --list    (the packages, one a line)
set -eu
packages="cmake ninja-build g++ libgtest-dev util-linux python3 python3-yaml man-db zabbix-agent
  zabbix-agent2 postgresql zabbix-server-pgsql zabbix-frontend-php php-cli php-cgi php-pgsql"
# shellcheck disable=SC2086
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' $packages
  exit 0
fi
# shellcheck disable=SC2086
exec "$(dirname "$0")/install-missing.sh" $packages "$@"
