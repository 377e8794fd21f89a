#!/bin/sh
# Builds the Debian package (programs in /usr/bin, the agent configuration in
# /etc/zabbix/zabbix_agentd.conf.d/, the template and the examples in
# /usr/share/oracle-tablespace-reports/) into build/package/.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/*.deb
