#!/bin/sh
# Builds the Debian package into build/package/ and, where rpmbuild is
# installed (Debian's rpm package), the RPM for RHEL-family hosts into
# build/package-rpm/. Both hold the programs in /usr/bin, the manual pages,
# the agent configuration (linked from the agents' include directories:
# Debian's zabbix_agentd.conf.d/, RHEL's zabbix_agentd.d/, and
# zabbix_agent2.d/), the template and the examples in
# /usr/share/oracle-tablespace-reports/.
set -eu
cd "$(dirname "$0")/.."
build() {  # DIR SYSTEM GENERATOR
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DPACKAGE_SYSTEM="$2" >/dev/null
  cmake --build "$1" >/dev/null
  (cd "$1" && cpack -G "$3" >/dev/null)
}
build build/package debian DEB
ls build/package/*.deb
if command -v rpmbuild >/dev/null; then
  build build/package-rpm rpm RPM
  ls build/package-rpm/*.rpm
fi
