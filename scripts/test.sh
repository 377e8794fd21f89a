#!/bin/sh
# Builds the programs and runs the whole test suite: unit tests, the
# end-to-end tests that run the built programs, the tests with Debian's real
# Zabbix agents and the template on a real Zabbix server. With --sanitize the
# build uses AddressSanitizer and UndefinedBehaviorSanitizer (the server test,
# which checks the template rather than the programs, is left out there).
set -eu
cd "$(dirname "$0")/.."
# On a fresh Debian machine, install what the build and the tests need.
scripts/test-prerequisites.sh
# The presets of CMakePresets.json; each builds in build/PRESET, and its test
# preset says which tests run: all of them, or under the sanitizers those of
# the programs built here (not the report job's, the template's, the
# servers' and the install sequence's).
preset="test"
if [ "${1:-}" = "--sanitize" ]; then preset=sanitize; fi
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset"
ctest --preset "$preset" -j "$(nproc)"
