#!/bin/sh
# Installs, from Debian's archive, the packages that the build and the test
# suite need and that are not installed yet; installed packages are left as
# they are (never upgraded). No service is started while they install: a
# package that would start one (postgresql, zabbix-server-pgsql, the agents)
# is held by a policy-rc.d that refuses every start, removed afterwards. The
# tests start the daemons they need themselves, on loopback, and stop them.
#   scripts/test-prerequisites.sh [EXTRA-PACKAGE...]
set -eu
packages="cmake ninja-build g++ libgtest-dev util-linux python3 python3-yaml
  zabbix-agent zabbix-agent2
  postgresql zabbix-server-pgsql zabbix-frontend-php php-cli php-cgi php-pgsql $*"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
    missing="$missing $package"
done
[ -n "$missing" ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "test-prerequisites: not installed:$missing (run as root to install them)" >&2
  exit 0
fi
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  trap 'rm -f "$policy"' EXIT INT TERM
  printf '#!/bin/sh\n# held by scripts/test-prerequisites.sh while it installs\nexit 101\n' >"$policy"
  chmod 755 "$policy"
fi
echo "test-prerequisites: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# php-cgi satisfies the frontend's PHP without a web server (the test serves
# the API with PHP's built-in one); no recommends, so no Apache either.
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
