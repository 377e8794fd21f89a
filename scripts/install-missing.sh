#!/bin/sh
# Installs, from Debian's archive, those of the named packages that are not
# installed yet, without their recommendations. Installed packages are left
# as they are, unless a new package needs a newer version of one: apt then
# upgrades that one (g++ brings a newer libc6 where the system's is older).
# No service is started while they install: a package that would start one
# is held by a policy-rc.d that refuses every start, removed afterwards.
#   scripts/install-missing.sh PACKAGE...
set -eu
missing=""
for package in "$@"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
    missing="$missing $package"
done
[ -n "$missing" ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "install-missing: not installed:$missing (run as root to install them)" >&2
  exit 0
fi
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  trap 'rm -f "$policy"' EXIT INT TERM
  printf '#!/bin/sh\n# held by install-missing.sh while it installs\nexit 101\n' >"$policy"
  chmod 755 "$policy"
fi
echo "install-missing: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
