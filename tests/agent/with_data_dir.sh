#!/bin/sh
# with_data_dir.sh [--root ROOT] DIR COMMAND [ARG...]: runs COMMAND in a
# private mount namespace with a fresh /tmp in which DIR is bound on
# /tmp/oracle. The real /tmp is neither read nor changed, so DIR, COMMAND and
# whatever it reads must lie outside /tmp (the tests keep their files under
# /var/tmp). With --root, COMMAND runs chrooted in the system root ROOT,
# whose /tmp is the fresh one (DIR is a path of this machine). Needs root.
set -eu
root=""
if [ "$1" = --root ]; then
  root=$2
  shift 2
fi
exec unshare --mount --propagation private sh -euc '
  root=$1 data=$2
  shift 2
  mount -t tmpfs tmpfs "$root/tmp"
  mkdir "$root/tmp/oracle"
  mount --bind "$data" "$root/tmp/oracle"
  [ -z "$root" ] || exec chroot "$root" "$@"
  exec "$@"
' with_data_dir "$root" "$@"
