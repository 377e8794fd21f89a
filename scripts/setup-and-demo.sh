#!/bin/sh
# On a fresh Debian machine: installs the build tools that are missing,
# builds and installs the four programs under PREFIX (default /usr/local)
# with their manual pages, the agent configuration and the template, and
# shows them answering on the bundled sample reports. Remove the install
# with: cmake --build build/release --target uninstall
set -eu
cd "$(dirname "$0")/.."
prefix=${PREFIX:-/usr/local}
echo "== The build tools, where missing: cmake, ninja-build, g++, util-linux"
scripts/install-missing.sh cmake ninja-build g++ util-linux
echo "== Building the programs in build/release"
cmake --preset release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build build/release >/dev/null
echo "== Installing them under $prefix"
cmake --install build/release
echo "== The installed programs on the sample reports in examples/reports/"
scripts/demo.sh "$prefix/bin"
