#!/bin/sh
# Builds the Debian package into build/package/ and, where rpmbuild is
# installed (Debian's rpm package), the RPM for RHEL-family hosts into
# build/package-rpm/. Both hold the programs in /usr/bin, the manual pages,
# the agent configuration (linked at install from the include directories
# that the installed agents' configuration names), the template and the
# examples in
# /usr/share/oracle-tablespace-reports/.
# With arm64, the same packages for arm64 hosts, cross-built with
# cmake/aarch64-linux-gnu.cmake (Debian's g++-aarch64-linux-gnu), into
# build/package-arm64/ and build/package-rpm-arm64/.
#   scripts/package.sh [arm64]
set -eu
cd "$(dirname "$0")/.."
case ${1:-} in
  "") suffix="" ;;
  arm64) suffix=-arm64 ;;
  *) echo "usage: scripts/package.sh [arm64]" >&2; exit 2 ;;
esac
build() {  # PRESET GENERATOR (CMakePresets.json; the build goes to build/PRESET)
  cmake --preset "$1" >/dev/null
  cmake --build "build/$1" >/dev/null
  (cd "build/$1" && cpack -G "$2" >/dev/null)
}
build package$suffix DEB
ls build/package$suffix/*.deb
if command -v rpmbuild >/dev/null; then
  build package-rpm$suffix RPM
  ls build/package-rpm$suffix/*.rpm
fi
