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
if [ "$preset" = sanitize ]; then
  exec ctest --preset sanitize -j "$(nproc)"
fi

# The real-server tests spend most of their time waiting on the servers'
# cycles (a quarter of one core): each Zabbix version's run beside the rest
# of the suite, in a ctest of its own, its output shown when it ends.
logs=build/test/server-tests
rm -rf "$logs"
mkdir -p "$logs"
ctest --preset test -L server -R '-6[.]0$' >"$logs/6.0.log" 2>&1 &
pid6=$!
ctest --preset test -L server -R '-7[.]0$' >"$logs/7.0.log" 2>&1 &
pid7=$!
trap 'kill -TERM $pid6 $pid7 2>/dev/null || true' EXIT
trap 'exit 1' HUP INT TERM
echo "== the real-server tests of Zabbix 6.0 and 7.0 run beside the rest: output in $logs"
status=0
ctest --preset test -LE server -j "$(nproc)" || status=1
shown() { # VERSION PID: that version's run ended, its output shown
  wait "$2" || status=1
  echo "== the real-server tests of Zabbix $1"
  cat "$logs/$1.log"
}
shown 6.0 "$pid6"
shown 7.0 "$pid7"
trap - EXIT
exit "$status"
