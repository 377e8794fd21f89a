#!/bin/sh
# Prints the path of a fresh Debian 12 system root, as a DBA's new database
# host has it: debootstrap --variant=minbase bookworm (no sudo, no systemd,
# no systemd-tmpfiles), with Debian's zabbix-agent, cron (which the first
# run's docs install on a host without systemd), python3 (for the stand-in
# sqlplus, in Oracle's place) and a policy-rc.d that keeps every service
# stopped. The root is made once and kept in
# /var/cache/oracle-tablespace-reports/, named by a checksum of this script:
# CI reuses it until the script changes, and a new one replaces the old.
# Nothing may change it after it is made: tests work in a copy of it.
# Needs root and debootstrap.
#   tests/install/fresh_root.sh
set -eu
suite=bookworm
mirror=http://deb.debian.org/debian
packages="zabbix-agent cron python3"
cache=/var/cache/oracle-tablespace-reports
root=$cache/bookworm-root-$(sha256sum "$0" | cut -c1-16)

mkdir -p "$cache"
exec 9>"$cache/bookworm-root.lock"
flock 9
if [ ! -e "$root/.complete" ]; then
  new=$root.new
  log=$cache/bookworm-root.log
  rm -rf "$new"
  echo "fresh_root: making $root (debootstrap $suite, a few minutes)" >&2
  if ! debootstrap --variant=minbase $suite "$new" $mirror >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    exit 1
  fi
  printf '#!/bin/sh\n# no service starts in this root\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
  chmod 755 "$new/usr/sbin/policy-rc.d"
  cat >"$new/etc/apt/sources.list" <<LIST
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
LIST
  cp /etc/resolv.conf "$new/etc/resolv.conf"
  # /proc for the packages' scripts, in a private mount namespace so that
  # nothing stays mounted.
  if ! unshare --mount --propagation private sh -euc '
      mount -t proc proc "$1/proc"
      chroot "$1" apt-get update -qq
      DEBIAN_FRONTEND=noninteractive chroot "$1" apt-get install -y -qq --no-install-recommends $2
      chroot "$1" apt-get clean' fresh_root "$new" "$packages" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    exit 1
  fi
  rm -rf "$new/var/lib/apt/lists/"*
  touch "$new/.complete"
  mv "$new" "$root"
  for old in "$cache"/bookworm-root-*; do
    [ "$old" = "$root" ] || [ ! -d "$old" ] || rm -rf "$old"
  done
fi
echo "$root"
