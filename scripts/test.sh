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
# The presets of CMakePresets.json; each builds in build/PRESET. The report
# job's and the template's tests (labels job, template) run no program built
# here, so the sanitizer build leaves them out with the server tests.
preset=test exclude=""
if [ "${1:-}" = "--sanitize" ]; then preset=sanitize exclude="-LE server|install|job|template"; fi
dir=build/$preset
cmake --preset "$preset" >/dev/null
cmake --build "$dir"
# shellcheck disable=SC2086
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" $exclude
