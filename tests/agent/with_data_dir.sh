#!/bin/sh
# with_data_dir.sh DIR COMMAND [ARG...]: runs COMMAND in a private mount
# namespace with a fresh /tmp in which DIR is bound on /tmp/oracle. The real
# /tmp is neither read nor changed, so DIR, COMMAND and whatever it reads must
# lie outside /tmp (the tests keep their files under /var/tmp). Needs root.
set -eu
exec unshare --mount --propagation private sh -euc '
  mount -t tmpfs tmpfs /tmp
  mkdir /tmp/oracle
  mount --bind "$1" /tmp/oracle
  shift
  exec "$@"
' with_data_dir "$@"
