"""The columns of the usage and info reports for the tests and tools written
in Python: what `reportjob columns` prints of the figure table
(report/lookup.h), so that no heading or list of figures is written here or
in a test. Each function takes the build directory that holds reportjob.
"""
import collections
import functools
import os
import subprocess

Column = collections.namedtuple("Column", "report field heading role word form")


@functools.lru_cache(maxsize=None)
def columns(built):
    """Every column of both reports, in field order."""
    program = os.path.join(built, "reportjob", "reportjob")
    text = subprocess.run([program, "columns"], capture_output=True, text=True, check=True, timeout=30).stdout
    rows = []
    for line in text.splitlines():
        report, field, heading, role, *figure = line.split(" ")
        word, form = figure if figure else (None, None)
        rows.append(Column(report, int(field), heading, role, word, form))
    return tuple(rows)


def of(built, report):
    return [column for column in columns(built) if column.report == report]


def figures(built):
    """The figures of the usage report, in field order."""
    return [column for column in of(built, "usage") if column.role == "figure"]


def words(built):
    """The figures' metric words, as storeusage and storesnapshot take them."""
    return [column.word for column in figures(built)]


def heading(built, report, widths=()):
    """The two heading records of a report ("usage" or "info"), each with its
    line feed: the headings, each padded to the width given for its field
    (none: as it stands) as SQL*Plus pads them (a figure's right-aligned,
    text left-aligned), then a dash for each character."""
    names = []
    # The job's LIMIT and UNIT, after the figures, are left out: the records
    # written here are the name and the figures, as the programs read them.
    for column in (c for c in of(built, report) if c.role != "limit"):
        width = widths[column.field] if column.field < len(widths) else 0
        names.append(column.heading.rjust(width) if column.role == "figure" else column.heading.ljust(width))
    return ",".join(names) + "\n" + ",".join("-" * len(name) for name in names) + "\n"


def usage_record(built, name, given, source, width=10):
    """A data record of the usage report: name as it is to stand, then each
    figure of the table right-aligned in width: its value in given (a
    mapping of metric words), or 0 in the figure's form for a figure that
    the caller gives no value of. A figure given that the table lacks is an
    error that names source, the file whose values these are."""
    table = figures(built)
    unknown = sorted(set(given) - {column.word for column in table})
    if unknown:
        raise ValueError(f"{source} gives figures {unknown} that the figure table (report/lookup.h) lacks")
    values = [str(given.get(column.word, "0.00" if column.form == "percent" else 0)) for column in table]
    return ",".join([name] + [value.rjust(width) for value in values]) + "\n"
