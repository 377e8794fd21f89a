#!/bin/sh
# The house rules that a machine can check: every C++ source laid out as
# .clang-format says (clang-format 16), and every shell script clean under
# the shell linter (with the rules of .shellcheckrc). Prints what breaks a
# rule and fails; fixes nothing itself (clang-format-16 -i FILE lays a file
# out).
#   scripts/check-style.sh
set -eu
cd "$(dirname "$0")/.."
status=0
echo "== clang-format"
git ls-files -- '*.cpp' '*.h' '*.c' | xargs clang-format-16 --dry-run -Werror || status=1
echo "== shellcheck"
# The shell scripts, found by their first line, wherever they are (the fuzz
# corpus is data).
git ls-files -- ':!fuzz/corpus' | while read -r file; do
  IFS= read -r first <"$file" || continue
  case $first in
    '#!/bin/sh'* | '#!/bin/bash'*) echo "$file" ;;
  esac
done | xargs shellcheck || status=1
exit $status
