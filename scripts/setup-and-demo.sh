#!/bin/sh
# On a fresh Debian machine: installs the build tools, builds and installs the
# four programs under PREFIX (default /usr/local) and shows them answering on
# the bundled sample reports.
set -eu
cd "$(dirname "$0")/.."
prefix=${PREFIX:-/usr/local}
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq cmake ninja-build g++ util-linux >/dev/null
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/release
cmake --install build/release
scripts/demo.sh "$prefix/bin"
