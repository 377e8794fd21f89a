#!/bin/sh
# Shows the installed programs answering on the sample reports. The samples
# are bound on /tmp/oracle inside a private mount namespace with a fresh /tmp
# (scripts/with-data-dir.sh), so a real /tmp/oracle is neither read nor
# changed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bindir=${1:-/usr/local/bin}
exec "$here/with-data-dir.sh" "$here/../examples/reports" sh -eu -c '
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
