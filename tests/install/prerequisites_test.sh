#!/bin/sh
# Checks that what the tests run comes with their prerequisites on a fresh
# Debian machine (debootstrap --variant=minbase: the packages of priority
# required, and apt), not with a package that happens to be installed here.
# apt works out, against an empty package database, what such a machine
# holds once scripts/test-prerequisites.sh has installed its packages; every
# command and file below must then lie in one of those packages (their file
# lists here, dpkg -L), links and alternatives followed. With CI's extra
# packages as arguments, the further commands of CI's own checks are held to
# the prerequisites and those extras. Run by .ci/run after it has installed
# them; exits 77 (skipped), saying why, where a prerequisite is not
# installed here or apt has no package lists.
#   tests/install/prerequisites_test.sh [CI-EXTRA-PACKAGE...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/expect.sh"

# What scripts/test.sh and the tests of ctest run (the install test runs
# scripts/setup-and-demo.sh, scripts/demo.sh and scripts/package.sh too):
# commands by name, files by path. Shell built-ins are not listed.
suite_needs() {
  sed 's/#.*//' <<'EOF'
# the build
cmake ctest cpack ninja c++ strip gzip nproc /usr/include/gtest/gtest.h
# the shell scripts' commands
sh awk cat chmod chown cmp cp date dirname env find flock grep head id logger ls mkdir mktemp
mv pgrep readlink rm sed sleep sort stat tail tar timeout tr wc xargs
# private mount namespaces; the server's daemons under their own users
unshare mount setpriv
# the report job's SQL through the PL/SQL grammar (tests/oracle_job/sqlplus_grammar)
node
# the install test: the package, the manual pages
dpkg dpkg-query man
# the first hour on a fresh Debian 12 root (tests/install/fresh_root_test.sh)
debootstrap chroot sha256sum cut basename
# the agent, template and server tests
python3 /usr/lib/python3/dist-packages/yaml/__init__.py zabbix_agentd zabbix_agent2 zabbix_server
/usr/lib/postgresql/15/bin/initdb /usr/lib/postgresql/15/bin/postgres
/usr/lib/postgresql/15/bin/pg_isready psql php /usr/share/zabbix/api_jsonrpc.php
/usr/share/zabbix-server-pgsql/schema.sql.gz
# the dashboard in a browser (tests/zabbix_server/dashboard_view.py)
chromium chromedriver /usr/lib/python3/dist-packages/selenium/__init__.py
EOF
}
# What .ci/run adds: the clang and arm64 builds, fuzzing, the packages'
# checks (tests/packaging/package_test.sh, tests/packaging/rpm_test.sh, lintian).
ci_needs() {
  sed 's/#.*//' <<EOF
clang++-16 /usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-$(uname -m).a
aarch64-linux-gnu-g++ qemu-aarch64-static debootstrap
lintian rpm rpmbuild file systemd-analyze systemd-tmpfiles clang-format-16 shellcheck
EOF
}

prerequisites=$("$here/../../scripts/test-prerequisites.sh" --list)
# A package's files are in place in these states (the triggers ones while
# another install is under way).
unpacked='installed\|triggers-pending\|triggers-awaited'
missing=""
for package in $prerequisites "$@"; do
  dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx "$unpacked" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "skipped: not installed here:$missing (scripts/test-prerequisites.sh installs them, as root)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
apt-cache dumpavail | awk -v RS= '/\nPriority: required\n/ { sub(/^Package: /, ""); sub(/\n.*/, ""); print }' |
  sort -u >"$work/required"
if [ ! -s "$work/required" ]; then
  echo "skipped: apt has no package lists (apt-get update)"
  exit 77
fi
# Debian 12's debootstrap adds usr-is-merged; later releases have no such package.
if apt-cache show usr-is-merged >/dev/null 2>&1; then echo usr-is-merged >>"$work/required"; fi

# fresh PACKAGE...: the files of a fresh minimal machine once PACKAGEs are
# installed as scripts/install-missing.sh installs them, into $work/files.
fresh() {
  : >"$work/status"
  : >"$work/states"
  # shellcheck disable=SC2046
  apt-get -s -o Dir::State::status="$work/status" -o Dir::State::extended_states="$work/states" \
    install --no-install-recommends $(cat "$work/required") apt "$@" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; exit 1; }
  awk '$1 == "Inst" { print $2 }' "$work/apt.log" | sort -u >"$work/packages"
  # Files of a package that is not installed here are unknown: that package
  # cannot vouch for a command, so a check fails rather than passes.
  # shellcheck disable=SC2046
  dpkg -L $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' $(cat "$work/packages") 2>/dev/null |
    sed -n "s/^\($unpacked\) //p") 2>/dev/null |
    sed 's#^/\(bin\|sbin\|lib[^/]*\)/.*#/usr&\n&#' | sort -u >"$work/files"
}

# from_fresh PATH: PATH is a file of the fresh machine, every link on the
# way to the file too; a link into /etc/alternatives holds where any of
# the alternative's choices does.
from_fresh() {
  case $1 in
  /etc/alternatives/*)
    for choice in $(update-alternatives --list "${1#/etc/alternatives/}" 2>/dev/null); do
      from_fresh "$choice" && return 0
    done
    return 1 ;;
  esac
  if [ -L "$1" ]; then
    target=$(readlink "$1")
    case $target in /*) ;; *) target=$(realpath -m -s "$(dirname "$1")/$target") ;; esac
    case $target in /etc/alternatives/*) from_fresh "$target"; return ;; esac
    grep -qFx "$1" "$work/files" && from_fresh "$target"
  else
    grep -qFx "$(readlink -f "$1")" "$work/files"
  fi
}

# owner FILE: the package that holds FILE here, for a failure's message.
owner() {
  for file in "$1" "${1#/usr}"; do
    dpkg -S "$file" 2>/dev/null | grep -v '^diversion' | sed 's/: .*//' | grep . && return
  done
  echo "no package"
}

# check_needs LABEL NEEDS: every command or file of NEEDS comes with the
# packages given to fresh last.
check_needs() {
  for need in $2; do
    case $need in
    /*) paths=$need ;;
    *) paths=$(for dir in /usr/sbin /usr/bin /sbin /bin; do
         [ ! -L "$dir" ] && [ -e "$dir/$need" ] && echo "$dir/$need"
       done || true) ;;
    esac
    [ -n "$paths" ] || { expect "$1: $need" "installed here" "not installed"; continue; }
    result="no fresh machine gets it:"
    for path in $paths; do
      if from_fresh "$path"; then result=ok; break; fi
      result="$result $path ($(owner "$(readlink -f "$path")"))"
    done
    expect "$1: $need" ok "$result"
  done
}

# shellcheck disable=SC2086
fresh $prerequisites
check_needs "scripts/test-prerequisites.sh brings" "$(suite_needs)"
if [ $# -gt 0 ]; then
  # shellcheck disable=SC2086
  fresh $prerequisites "$@"
  check_needs "CI's packages bring" "$(ci_needs)"
fi
finish
