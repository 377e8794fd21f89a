# Sourced by the shell tests: expect LABEL EXPECTED ACTUAL prints "ok" or
# "FAIL" and counts failures; finish ends the script with them.
failures=0
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}
finish() { [ "$failures" -eq 0 ]; }
