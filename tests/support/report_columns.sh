# Sourced by the shell tests and tools: the columns of the reports as
# reportjob prints them from the figure table (report/lookup.h), so that no
# script writes a heading or a figure's place of its own.

# figure_field REPORTJOB WORD: the field of the figure WORD in the usage
# report, counted from 1 as cut and awk count.
figure_field() {
  "$1" columns | awk -v word="$2" '$1 == "usage" && $4 == "figure" && $5 == word { print $2 + 1 }'
}
