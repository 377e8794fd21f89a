#!/bin/sh
# with_data_dir.sh [--root ROOT] DIR COMMAND [ARG...]: runs COMMAND in a
# private mount namespace with a fresh /tmp in which DIR is bound on
# /tmp/oracle. The real /tmp is neither read nor changed, so DIR, COMMAND and
# whatever it reads must lie outside /tmp (the tests keep their files under
# /var/tmp). With --root, all this happens in ROOT and COMMAND runs chrooted
# there (ROOT a throwaway tree: its /tmp is mounted over). Needs root.
set -eu
root=""
if [ "$1" = "--root" ]; then
  root=$2
  shift 2
fi
exec unshare --mount --propagation private sh -euc '
  root=$1
  shift
  mount -t tmpfs tmpfs "$root/tmp"
  mkdir "$root/tmp/oracle"
  mount --bind "$1" "$root/tmp/oracle"
  shift
  if [ -n "$root" ]; then
    exec chroot "$root" "$@"
  fi
  exec "$@"
' with_data_dir "$root" "$@"
