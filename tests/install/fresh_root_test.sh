#!/bin/sh
# A DBA's first hour on a fresh Debian 12 host, from the package's install to
# its purge, in a throwaway overlay of the cached minimal root that
# tests/install/fresh_root.sh makes (no sudo, systemd or systemd-tmpfiles;
# Debian's zabbix-agent, cron, and python3 for the stand-in sqlplus),
# chrooted in a private mount, process and network namespace: nothing the
# sequence starts outlives it or listens on the machine's network. Oracle's
# part is played by the stand-in as the home's bin/sqlplus, an oratab line
# and the user oracle. The commands are taken from docs/operations.md as
# written there, and their output is compared with the output the same page
# shows (in a text block, "..." standing for what differs from host to
# host): the install, the first run on a database that is not a container
# database, the setup check on the correct setup and on each likely mistake
# (the lines that differ from the correct setup's, in order; then the fix
# the failing line names, after which the check passes), root running the
# job by hand, then the removal with the timer enabled and the purge, and
# what stays. The package is built in SOURCE_DIR's build/package, as
# scripts/package.sh builds it, unless PACKAGE names a .deb. Exits 77
# (skipped) without root, or where the root is missing and cannot be made.
#   tests/install/fresh_root_test.sh SOURCE_DIR [PACKAGE]
set -eu
source_dir=$(cd "$1" && pwd)
package=${2:-}
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
root=$(PATH=$PATH:/usr/sbin "$source_dir/tests/install/fresh_root.sh") ||
  { echo "no Debian 12 root: tests/install/fresh_root.sh could not make one (see /var/cache/oracle-tablespace-reports/bookworm-root.log)"; exit 77; }
if [ -z "$package" ]; then
  (cd "$source_dir" && cmake --preset package >/dev/null && cmake --build build/package --parallel 2 >/dev/null &&
    cd build/package && cpack -G DEB >/dev/null)
  for package in "$source_dir"/build/package/oracle-tablespace-reports_*.deb; do :; done
fi
work=$(mktemp -d /var/tmp/fresh_root.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/upper" "$work/overlay-work" "$work/merged" "$work/fresh"
cp "$package" "$source_dir/docs/operations.md" "$source_dir/tests/support/expect.sh" \
  "$source_dir/tests/oracle_job/sqlplus-standin" "$source_dir/tests/install/fresh_root_sequence.sh" "$work/fresh/"

# Not exec: the trap above removes the work directory when this ends.
unshare --mount --pid --net --fork --propagation private sh -eu -c '
  root=$1 work=$2
  mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/overlay-work" "$work/merged"
  mount -t proc proc "$work/merged/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$work/merged/tmp"
  mount -t tmpfs -o mode=755 tmpfs "$work/merged/run"
  mkdir "$work/merged/root/fresh"
  mount --bind "$work/fresh" "$work/merged/root/fresh"
  exec chroot "$work/merged" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 sh /root/fresh/fresh_root_sequence.sh /root/fresh/"$3"
' fresh_root "$root" "$work" "$(basename "$package")"
