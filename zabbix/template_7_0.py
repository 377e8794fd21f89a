#!/usr/bin/python3
"""Writes a template's Zabbix 7.0 export from its 6.0 export.

Zabbix 7.0 imports the 6.0 export as it is, but a 6.0 export cannot say
what 7.0 can do with a tablespace that left the report: 7.0 imports it as
"delete after the lifetime, never disable". The 7.0 export is the same
template (same name, same UUIDs, so one replaces the other on import) with
the changes that 7.0's own export of it shows, and one more:

  - version '7.0' and no date, and the template group under template_groups (6.2 split
    host and template groups);
  - the dashboard on 7.0's grid (72 columns, not 24) with its widget types
    in 7.0's names; the plain-text widget, which 7.0 replaced, becomes an
    item history widget of one column, as 7.0 converts it on import, with
    its column's name written across;
  - discovery rules disable the items of a lost tablespace after
    DISABLE_AFTER, and still delete them only after their lifetime;
  - the total and the status, which rarely change, are kept only when they
    change and once per HEARTBEAT: the step right after the query, so that
    it sees a report's failure line too. Zabbix 6.0 keeps a step's last
    value only when the whole preprocessing succeeds, so there a value the
    same as before a report failure would be discarded and the item left
    unsupported until the heartbeat: the 6.0 export keeps every value.

The text is changed line by line, so the 7.0 export keeps the template's
layout and a change to the template shows in it as the same change;
tests/zabbix_server/template_test.py checks that the committed files are
what this script writes, and the server test that 7.0 imports the 6.0 and
the 7.0 export alike but for the disabling of lost items.

    template_7_0.py TEMPLATE [OUTPUT]    (standard output without OUTPUT)
"""
import re
import sys

# A pluggable database closed for a day keeps its items enabled (they show
# why they have no value); longer, they are disabled until it comes back,
# and deleted after the rule's lifetime.
DISABLE_AFTER = "1d"
HEARTBEAT = "1h"
KEPT_ON_CHANGE = ("'oracle.tablespace.usage[{#TABLESPACE},total]'", "'oracle.tablespace.detail[{#TABLESPACE}]'")
GRID = 3  # 7.0's dashboard columns for each of 6.0's
# The widget types the template's dashboard uses, by their names in 7.0.
WIDGET_TYPES = {"GRAPH_PROTOTYPE": "graphprototype", "PLAIN_TEXT": "itemhistory"}


def item_history(indent, name, host, key, reference, top):
    """7.0's item history widget in place of a plain-text widget of one item.

    top: the plain-text widget shows the item's name on top of its values
    (its style 1), which the item history widget calls its vertical layout.
    The name is written across its column, not up it (7.0's default), which
    would take a third of the widget's height."""
    field = " " * (indent + 4)
    rows = [("ITEM", "columns.0.itemid", None), ("INTEGER", "columns.0.monospace_font", "'1'"),
            ("STRING", "columns.0.name", name)] + ([("INTEGER", "layout", "'1'")] if top else []) + [
            ("STRING", "reference", reference), ("INTEGER", "show_column_header", "'1'"),
            ("INTEGER", "show_lines", "'1'"), ("INTEGER", "show_timestamp", "'1'")]
    out = []
    for kind, field_name, value in rows:
        out.append(f"{field}- type: {kind}\n{field}  name: {field_name}\n")
        if value is None:
            out.append(f"{field}  value:\n{field}    host: {host}\n{field}    key: {key}\n")
        else:
            out.append(f"{field}  value: {value}\n")
    return "".join(out)


def widgets(lines, names):
    """The dashboard's widget lines in 7.0's form; names: the items' names by key."""
    out = []
    index = 0
    count = 0
    while index < len(lines):
        line = lines[index]
        match = re.match(r"^(\s*)- type: ([A-Z_]+)$", line.rstrip("\n"))
        if match and match.group(2) not in WIDGET_TYPES and len(match.group(1)) == 16:
            raise SystemExit(f"template_7_0.py: no 7.0 form known for a {match.group(2)} widget")
        if not match or match.group(2) not in WIDGET_TYPES:
            out.append(line)
            index += 1
            continue
        indent = len(match.group(1))
        end = index + 1
        while end < len(lines) and (lines[end].startswith(" " * (indent + 1)) or not lines[end].strip()):
            end += 1
        widget = lines[index:end]
        count += 1
        reference = "AAAA" + chr(ord("A") + count - 1)
        out.append(f"{match.group(1)}- type: {WIDGET_TYPES[match.group(2)]}\n")
        body = [re.sub(r"^(\s*(?:x|width): ')(\d+)'$", lambda m: f"{m.group(1)}{int(m.group(2)) * GRID}'",
                       w.rstrip("\n")) + "\n" for w in widget[1:]]
        fields_at = next(i for i, w in enumerate(body) if w.strip() == "fields:")
        fields = body[fields_at + 1:]
        out.extend(body[:fields_at + 1])
        if match.group(2) == "PLAIN_TEXT":
            text = "".join(fields)
            host = re.search(r"^\s*host: (.*)$", text, re.M).group(1)
            key = re.search(r"^\s*key: (.*)$", text, re.M).group(1)
            top = re.search(r"^\s*name: style\n\s*value: '1'$", text, re.M) is not None
            out.append(item_history(indent, names.get(key, key), host, key, reference, top))
        else:
            out.extend(fields)
            field = " " * (indent + 4)
            out.append(f"{field}- type: STRING\n{field}  name: reference\n{field}  value: {reference}\n")
        index = end
    return out


def for_7_0(text):
    lines = text.splitlines(keepends=True)
    # The items' names by key: the export writes an item's name one or two
    # lines before its key (its type may come between).
    names = {}
    for index, line in enumerate(lines):
        match = re.match(r"^\s*key: (.*)$", line.rstrip("\n"))
        for before in lines[max(0, index - 2):index] if match else ():
            named = re.match(r"^\s*name: (.*)$", before.rstrip("\n"))
            if named:
                names[match.group(1)] = named.group(1)
    out = []
    dashboards = None
    key = None
    for line in lines:
        bare = line.rstrip("\n")
        match = re.match(r"^\s*key: (.*)$", bare)
        if match:
            key = match.group(1)
        match = re.match(r"^(\s*)- type: CHECK_REGEX_ERROR$", bare)
        if match and key in KEPT_ON_CHANGE:
            out.append(f"{match.group(1)}- type: DISCARD_UNCHANGED_HEARTBEAT\n")
            out.append(f"{match.group(1)}  parameters:\n{match.group(1)}    - {HEARTBEAT}\n")
        if dashboards is not None:
            if re.match(r"^ {0,6}\S", line):
                out.extend(widgets(dashboards, names))
                dashboards = None
            else:
                dashboards.append(line)
                continue
        if bare.startswith("  date: "):
            continue  # 7.0's exports carry no date
        if bare == "  version: '6.0'":
            line = "  version: '7.0'\n"
        elif bare == "  groups:":
            line = "  template_groups:\n"
        out.append(line)
        match = re.match(r"^(\s*)lifetime: ", bare)
        if match:
            out.append(f"{match.group(1)}enabled_lifetime_type: DISABLE_AFTER\n")
            out.append(f"{match.group(1)}enabled_lifetime: {DISABLE_AFTER}\n")
        if bare == "      dashboards:":
            dashboards = []
    if dashboards is not None:
        out.extend(widgets(dashboards, names))
    return "".join(out)


if __name__ == "__main__":
    from active_template import rewrite
    sys.exit(rewrite(for_7_0, sys.argv[1:]))
