#!/bin/sh
# Shows the installed programs answering on the sample reports. The samples
# are bound on /tmp/oracle inside a private mount namespace with a fresh /tmp,
# so a real /tmp/oracle is neither read nor changed.
set -eu
samples=$(cd "$(dirname "$0")/../examples/reports" && pwd)
bindir=${1:-/usr/local/bin}

if [ "$(id -u)" -eq 0 ]; then ns="unshare --mount --propagation private"; else ns="unshare -rm"; fi
exec $ns sh -eu -c '
  samples=$1 bindir=$2
  mount --bind "$samples" /mnt
  mount -t tmpfs tmpfs /tmp
  mkdir /tmp/oracle
  mount --bind /mnt /tmp/oracle
  show() { printf "\$ %s\n" "$*"; "$bindir/$@"; }
  show storelist
  show storeusage USERS pctfree
  show storeusage SYSTEM used
  show storedetail USERS
  show reportcell datafiles
  echo "# Two failures on purpose, to show failure lines: a report that does not exist,"
  echo "# and too few arguments. Both exit with status 0, as every run does."
  show reportcell missing
  show storeusage USERS
' demo "$samples" "$bindir"
