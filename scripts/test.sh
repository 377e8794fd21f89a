#!/bin/sh
# Builds the programs and runs the whole test suite: unit tests and the
# end-to-end tests that run the built programs. With --sanitize the build
# uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
# On a fresh Debian machine, install what the build and the tests need.
if [ "$(id -u)" -eq 0 ] && { ! command -v cmake >/dev/null || ! command -v ninja >/dev/null ||
   ! [ -e /usr/include/gtest/gtest.h ] || ! command -v zabbix_agentd >/dev/null ||
   ! /usr/bin/python3 -c 'import yaml' 2>/dev/null; }; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq cmake ninja-build g++ libgtest-dev util-linux python3 python3-yaml \
    zabbix-agent >/dev/null
fi
dir=build/test sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then dir=build/sanitize sanitize=ON; fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE="$sanitize" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
