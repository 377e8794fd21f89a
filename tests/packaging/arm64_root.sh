#!/bin/sh
# Prints the path of an arm64 Debian 12 system root in which the arm64
# packages are installed and tested under qemu-user: debootstrap
# --arch=arm64 --variant=minbase, with Debian's zabbix-agent and
# zabbix-agent2, the tools the package test uses (file, man-db, systemd's
# systemd-analyze and systemd-tmpfiles), and a policy-rc.d that keeps every
# service stopped. The root is made once and
# kept in /var/cache/oracle-tablespace-reports/, named by a checksum of this
# script: CI reuses it until the script changes, and a new one replaces the
# old. Nothing may change it after it is made: tests install into an overlay
# of it. Registers qemu-user-static's aarch64 interpreter with binfmt_misc
# where it is not registered yet, so that the root's programs run here.
# Needs root, debootstrap and qemu-user-static.
#   tests/packaging/arm64_root.sh
set -eu
suite=bookworm
mirror=http://deb.debian.org/debian
packages="zabbix-agent zabbix-agent2 file man-db systemd"
cache=/var/cache/oracle-tablespace-reports
root=$cache/arm64-root-$(sha256sum "$0" | cut -c1-16)

# The kernel runs arm64 programs through qemu-aarch64-static. The F flag of
# qemu-user-static's entry opens the interpreter now, so a chroot needs no
# copy of it.
binfmt=/proc/sys/fs/binfmt_misc
[ -e $binfmt/status ] || mount -t binfmt_misc binfmt_misc $binfmt
if [ ! -e $binfmt/qemu-aarch64 ]; then
  cat /usr/lib/binfmt.d/qemu-aarch64.conf >$binfmt/register
elif [ "$(head -n 1 $binfmt/qemu-aarch64)" != enabled ]; then
  echo 1 >$binfmt/qemu-aarch64
fi

mkdir -p "$cache"
exec 9>"$cache/arm64-root.lock"
flock 9
if [ ! -e "$root/.complete" ]; then
  new=$root.new
  log=$cache/arm64-root.log
  rm -rf "$new"
  echo "arm64_root: making $root (debootstrap $suite, arm64; minutes under qemu-user)" >&2
  if ! debootstrap --arch=arm64 --variant=minbase $suite "$new" $mirror >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    exit 1
  fi
  printf '#!/bin/sh\n# no service starts in this root\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
  chmod 755 "$new/usr/sbin/policy-rc.d"
  cat >"$new/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
EOF
  cp /etc/resolv.conf "$new/etc/resolv.conf"
  # /proc for the packages' scripts, in a private mount namespace so that
  # nothing stays mounted.
  if ! unshare --mount --propagation private sh -euc '
      mount -t proc proc "$1/proc"
      chroot "$1" apt-get update -qq
      DEBIAN_FRONTEND=noninteractive chroot "$1" apt-get install -y -qq --no-install-recommends $2
      chroot "$1" apt-get clean' arm64_root "$new" "$packages" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    exit 1
  fi
  rm -rf "$new/var/lib/apt/lists/"*
  touch "$new/.complete"
  mv "$new" "$root"
  for old in "$cache"/arm64-root-*; do
    [ "$old" = "$root" ] || [ ! -d "$old" ] || rm -rf "$old"
  done
fi
echo "$root"
