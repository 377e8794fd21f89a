# What a user would otherwise write with Python's csv module: the pctfree
# figure (or another column) of one tablespace from the usage report.
import csv
import sys

name, column = sys.argv[1], {"used": 1, "free": 2, "total": 3, "pctfree": 4}[sys.argv[2]]
value = ""
with open("/tmp/oracle/storeusage.csv", newline="", encoding="utf-8", errors="replace") as report:
    for number, row in enumerate(csv.reader(report)):
        if number >= 2 and row and row[0].strip() == name:
            value = row[column].strip()
print(value)
