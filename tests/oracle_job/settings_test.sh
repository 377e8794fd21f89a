#!/bin/sh
# The report job's settings: for every setting the job knows, a value in
# the environment (even an empty one) wins over the settings file, and the
# file's value counts where the environment gives none; every one of them
# is documented in the job's header. Needs no root and starts no SQL*Plus
# (the job's --settings). Run by ctest with the build directory and the
# source directory.
#   settings_test.sh BUILD_DIR SOURCE_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/expect.sh"
job=$1/oracle_job/oracle-tablespace-reports
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
settings=$work/settings
where() {  # VARIABLE [VARIABLE=VALUE...]: where the job takes VARIABLE from
  variable=$1
  shift
  env -i PATH=/usr/bin:/bin ORACLE_REPORTS_SETTINGS="$settings" "$@" sh "$job" --settings |
    sed -n "s/^$variable: //p"
}
known=$(env -i PATH=/usr/bin:/bin ORACLE_REPORTS_SETTINGS=/nonexistent sh "$job" --settings | sed 's/:.*//')
expect "the job knows its eleven settings" "11" "$(echo "$known" | wc -l)"
for variable in $known; do
  printf '%s=from-file\n' "$variable" >"$settings"
  expect "$variable: the file's value where the environment gives none" "from $settings" "$(where "$variable")"
  expect "$variable: the environment wins" "from the environment" "$(where "$variable" "$variable=given")"
  expect "$variable: even an empty value" "from the environment" "$(where "$variable" "$variable=")"
  : >"$settings"
  expect "$variable: neither" "not set" "$(where "$variable")"
  expect "$variable: documented in the job's header" "yes" \
    "$(grep -q "^#   $variable " "$2/oracle_job/oracle-tablespace-reports.in" && echo yes)"
done
finish
