#!/bin/sh
# Shows the installed programs answering on the sample reports. The samples
# are bound on /tmp/oracle inside a private mount namespace with a fresh /tmp
# (scripts/with-data-dir.sh), so a real /tmp/oracle is neither read nor
# changed. They are copied first into a directory of their own that only its
# owner may write: the programs refuse a report in a directory that others
# may write (a checkout made with umask 002 is group-writable).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bindir=${1:-/usr/local/bin}
samples=$(mktemp -d)
trap 'rm -rf "$samples"' EXIT
cp "$here/../examples/reports/"*.csv "$samples/"
chmod 755 "$samples"
chmod 644 "$samples/"*.csv
"$here/with-data-dir.sh" "$samples" sh -eu -c '
  bindir=$1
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
' demo "$bindir"
