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
dir=build/test sanitize=OFF exclude=""
if [ "${1:-}" = "--sanitize" ]; then dir=build/sanitize sanitize=ON exclude="-LE server|install"; fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE="$sanitize" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$dir"
# shellcheck disable=SC2086
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" $exclude
