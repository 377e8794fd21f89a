#!/bin/sh
# The README from top to bottom, non-interactively, in a throwaway copy of
# this machine: a private mount namespace with overlays on /usr, /etc,
# /var/lib, /var/log and /var/cache (what the sequence writes there lands in a
# temporary directory under /var/tmp, which stays as it is) and a
# copy of the source tree. The quick start (a source install under
# /usr/local), then the package as the agent section builds and installs it
# (dpkg -i must ask nothing), the source install's removal (which must leave
# the package's files), the package's removal (which must leave no agent
# file), and a staged install (DESTDIR) that must write nothing outside its
# stage. Exits 77 (skipped) without root or overlay support.
#   tests/install/readme_sequence_test.sh SOURCE_DIR
set -eu
source_dir=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
work=$(mktemp -d /var/tmp/readme_sequence.XXXXXX)
trap 'rm -rf "$work"' EXIT
dirs="usr etc var/lib var/log var/cache"
for dir in $dirs; do mkdir -p "$work/upper/$dir" "$work/lower-work/$dir"; done
if ! unshare --mount --propagation private sh -c \
    "mount -t overlay overlay -o lowerdir=/usr,upperdir=$work/upper/usr,workdir=$work/lower-work/usr /usr"; then
  echo "overlay mounts are not available"
  exit 77
fi
mkdir "$work/tree"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard 2>/dev/null | xargs -0 tar -cf - 2>/dev/null || tar -cf - --exclude=./build .) |
  tar -xf - -C "$work/tree"
cp "$source_dir/tests/support/expect.sh" "$work/expect.sh"

# Not exec: the trap above removes the work directory when this ends.
unshare --mount --propagation private sh -eu -c '
  work=$1 dirs=$2
  for dir in $dirs; do
    mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$work/upper/$dir,workdir=$work/lower-work/$dir" "/$dir"
  done
  . "$work/expect.sh"
  cd "$work/tree"
  conf=/etc/zabbix/zabbix_agentd.conf.d/userparameter_oracle_tablespace.conf
  conf2=/etc/zabbix/zabbix_agent2.d/userparameter_oracle_tablespace.conf

  # Quick start.
  scripts/setup-and-demo.sh </dev/null >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; exit 1; }
  expect "the quick start shows storeusage answering" "50.00" "$(grep -A1 "storeusage USERS pctfree" "$work/demo.log" | tail -n 1)"
  expect "its agent file names /usr/local/bin" "UserParameter=oracle.tablespace.discovery,/usr/local/bin/storelist" \
    "$(grep discovery "$conf")"
  expect "and agent 2 has the same" "same" "$(cmp -s "$conf" "$conf2" && echo same)"
  expect "man finds the manual pages" "/usr/local/share/man/man1/storeusage.1.gz" \
    "$(readlink -f "$(man -w storeusage 2>/dev/null)" || true)"

  # With a Zabbix agent, step 1: the package over the source install.
  scripts/package.sh >/dev/null 2>&1
  if dpkg -i build/package/oracle-tablespace-reports_*.deb </dev/null >"$work/dpkg.log" 2>&1; then status=0; else status=$?; fi
  expect "dpkg -i after the quick start asks nothing and succeeds" "0" "$status"
  [ "$status" -eq 0 ] || cat "$work/dpkg.log"
  expect "the agent file now names /usr/bin" "UserParameter=oracle.tablespace.discovery,/usr/bin/storelist" \
    "$(grep discovery "$conf")"

  # Removing the source install leaves the package whole.
  cmake --build build/release --target uninstall >/dev/null
  expect "the source install is gone" "" "$(ls /usr/local/bin/storeusage /usr/local/share/oracle-tablespace-reports/userparameter_oracle_tablespace.conf 2>/dev/null || true)"
  expect "the package keeps its agent files" "UserParameter=oracle.tablespace.discovery,/usr/bin/storelist" \
    "$(grep discovery "$conf")"
  expect "dpkg finds the package whole" "" "$(dpkg --verify oracle-tablespace-reports 2>&1 || true)"

  # Removing the package leaves no agent file behind.
  dpkg -r oracle-tablespace-reports </dev/null >/dev/null
  expect "no agent file after dpkg -r" "" "$(ls "$conf" "$conf2" 2>/dev/null || true)"

  # A staged install writes only inside its stage.
  before=$(cd "$work/upper" && find . | sort)
  DESTDIR="$work/stage" cmake --install build/release >/dev/null
  expect "DESTDIR keeps every file inside the stage" "$before" "$(cd "$work/upper" && find . | sort)"
  expect "the stage holds the programs and agent files" "yes" \
    "$([ -x "$work/stage/usr/local/bin/storeusage" ] && [ -L "$work/stage$conf" ] && echo yes)"
  DESTDIR="$work/stage" cmake --build build/release --target uninstall >/dev/null
  expect "uninstall under DESTDIR empties the stage of files" "" "$(find "$work/stage" ! -type d)"
  finish
' readme_sequence "$work" "$dirs"
