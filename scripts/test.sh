#!/bin/sh
# Builds the programs and runs the whole test suite: unit tests and the
# end-to-end tests that run the built programs. With --sanitize the build
# uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
dir=build/test sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then dir=build/sanitize sanitize=ON; fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE="$sanitize" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
