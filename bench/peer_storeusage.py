# What a user would otherwise write with Python's csv module: the pctfree
# figure (or another column) of one tablespace from the usage report.
#   peer_storeusage.py NAME FIELD   (FIELD from 1, as bench/run.sh finds it)
import csv
import sys

name, column = sys.argv[1], int(sys.argv[2]) - 1
value = ""
with open("/tmp/oracle/storeusage.csv", newline="", encoding="utf-8", errors="replace") as report:
    for number, row in enumerate(csv.reader(report)):
        if number >= 2 and row and row[0].strip() == name:
            value = row[column].strip()
print(value)
