#!/bin/sh
# with-data-dir.sh [--root ROOT] DIR COMMAND [ARG...]: runs COMMAND in a
# private mount namespace with a fresh /tmp in which DIR is bound on
# /tmp/oracle, so that the machine's own /tmp/oracle is neither read nor
# changed. DIR may lie anywhere; COMMAND, and whatever else it reads, must lie
# outside /tmp, which the fresh one hides. As root the namespace is a plain
# one; otherwise a user namespace maps the caller to root in it. With --root,
# all this happens in ROOT and COMMAND runs chrooted there (ROOT a throwaway
# tree: its /tmp and /mnt are mounted over). The demo and the tests run the
# programs through this.
set -eu
root=""
if [ "$1" = "--root" ]; then
  root=$2
  shift 2
fi
namespace="unshare --mount --propagation private"
[ "$(id -u)" -eq 0 ] || namespace="unshare --map-root-user --mount"
# DIR is held on ROOT/mnt first, so that a DIR under /tmp stays reachable
# once the fresh /tmp is mounted.
# shellcheck disable=SC2086
exec $namespace sh -euc '
  root=$1
  mount --bind "$2" "$root/mnt"
  mount -t tmpfs tmpfs "$root/tmp"
  mkdir "$root/tmp/oracle"
  mount --bind "$root/mnt" "$root/tmp/oracle"
  shift 2
  if [ -n "$root" ]; then
    exec chroot "$root" "$@"
  fi
  exec "$@"
' with-data-dir "$root" "$@"
