#!/bin/sh
# Zabbix 7.0 LTS for the tests: a Debian 13 root made with debootstrap, with
# Debian's Zabbix 7.0 server (PostgreSQL), frontend, agent and agent 2,
# PostgreSQL and PHP installed in it, and its proxy (SQLite) unpacked in
# /opt/zabbix-proxy (scripts/unpack-zabbix-proxy.sh: it conflicts with the
# server package). A policy-rc.d in the
# root refuses every service start, so nothing runs after the install; the
# tests start what they need chrooted, on loopback, over a throwaway overlay
# of the root (tests/support/zabbix_root.py).
#
# The root is built once and kept under /var/cache/oracle-tablespace-reports/,
# named by the content of this script and of the ones it runs: a change builds a new root and removes
# the old ones. Builds are serialised by a lock; a half-built root is never
# taken (it is renamed into place only when complete).
#   scripts/zabbix7-root.sh          build the root if it is not there; print its path
#   scripts/zabbix7-root.sh --path   print its path if it is built, else exit 1
set -eu
cache=/var/cache/oracle-tablespace-reports
mirror=http://deb.debian.org/debian
packages="zabbix-server-pgsql zabbix-frontend-php zabbix-agent zabbix-agent2
  postgresql php-cli php-cgi php-pgsql libstdc++6 libasan8 libubsan1"

here=$(cd "$(dirname "$0")" && pwd)
key=$(cat "$here/zabbix7-root.sh" "$here/unpack-zabbix-proxy.sh" "$here/install-missing.sh" |
  sha256sum | cut -c1-16)
root="$cache/zabbix7-root-$key"
if [ -e "$root/.complete" ]; then
  echo "$root"
  exit 0
fi
if [ "${1:-}" = "--path" ]; then
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "zabbix7-root: needs root to build $root" >&2
  exit 1
fi

mkdir -p "$cache"
exec 9>"$cache/zabbix7-root.lock"
flock -w 3600 9
if [ -e "$root/.complete" ]; then  # built while this one waited
  echo "$root"
  exit 0
fi
for old in "$cache"/zabbix7-root-* "$cache"/zabbix7-build.*; do
  [ -d "$old" ] && rm -rf --one-file-system "$old"
done

build="$cache/zabbix7-build.$$"
trap 'rm -rf --one-file-system "$build"' EXIT INT TERM
mkdir "$build"
echo "zabbix7-root: building $root (debootstrap trixie, then Zabbix 7.0)" >&2
debootstrap --variant=minbase trixie "$build/root" "$mirror" >"$build.log" 2>&1 || {
  tail -n 30 "$build.log" >&2
  exit 1
}
rm -f "$build.log"

printf '#!/bin/sh\n# No service starts in this root.\nexit 101\n' >"$build/root/usr/sbin/policy-rc.d"
chmod 755 "$build/root/usr/sbin/policy-rc.d"
# The tests make their own database cluster: none at install.
mkdir -p "$build/root/etc/postgresql-common"
echo "create_main_cluster = false" >"$build/root/etc/postgresql-common/createcluster.conf"
cat >"$build/root/etc/apt/sources.list" <<EOF
deb $mirror trixie main
deb $mirror trixie-updates main
deb ${mirror}-security trixie-security main
EOF

mkdir "$build/root/tmp/scripts"
cp "$here/unpack-zabbix-proxy.sh" "$here/install-missing.sh" "$build/root/tmp/scripts/"
# The install sees /proc and /dev in a mount namespace of its own, gone with it.
# shellcheck disable=SC2086
unshare --mount --propagation private sh -euc '
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  root=$1
  shift
  export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
  chroot "$root" apt-get update -qq
  chroot "$root" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
  chroot "$root" /tmp/scripts/unpack-zabbix-proxy.sh /opt/zabbix-proxy >/dev/null
  chroot "$root" apt-get clean
' zabbix7-root "$build/root" $packages
rm -rf "$build/root/var/lib/apt/lists/"* "$build/root/tmp/scripts"
chroot "$build/root" dpkg-query -W -f='${Package} ${Version}\n' zabbix-server-pgsql postgresql php-cli \
  >"$build/root/.versions"
touch "$build/root/.complete"
mv "$build/root" "$root"
echo "$root"
