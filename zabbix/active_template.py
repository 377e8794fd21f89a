#!/usr/bin/python3
"""Writes the template's active-checks variant from the template.

The variant is the template with every item and discovery rule that the
agent answers made of type Zabbix agent (active): the agent connects to the
server (its ServerActive) and sends the values itself, for sites that allow
no connection to the agent. Everything else is the template's own: the
dependent items, triggers, graphs, dashboard and macros. It is a template of
its own, beside the other: another name, and UUIDs made from the template's
own (an MD5 of "active" and the UUID, as a version 4 UUID), so that
importing one never replaces the other. The stock group keeps its UUID.

The text is changed line by line, so the variant keeps the template's layout
and a change to the template shows in the variant as the same change;
tests/zabbix_server/template_test.py checks that the committed variant is what this
script writes.

    active_template.py TEMPLATE [OUTPUT]    (standard output without OUTPUT)
"""
import hashlib
import re
import sys

NAME = "Oracle tablespaces by report files"
ACTIVE_NAME = NAME + " active"
STOCK_GROUP_UUID = "748ad4d098d447d492bb935c907f652f"
# The items and discovery rules that the agent answers are those without a
# type (Zabbix agent, the default) under these lists.
AGENT_LISTS = ("      items:", "      discovery_rules:")
DESCRIPTION_NOTE = ("        Active checks: the agent sends the values to the server or proxy named by its\n"
                    "        ServerActive, under the host name that its Hostname gives.\n")


def active_uuid(uuid):
    digest = bytearray(hashlib.md5(b"active" + uuid.encode("ascii")).digest())
    digest[6] = (digest[6] & 0x0F) | 0x40
    digest[8] = (digest[8] & 0x3F) | 0x80
    return digest.hex()


def active(text):
    lines = text.splitlines(keepends=True)
    out = []
    in_agent_list = False
    element = []  # the lines of the element being read, to see whether it has a type
    for index, line in enumerate(lines):
        if line.rstrip("\n") in AGENT_LISTS:
            in_agent_list = True
        elif re.match(r"^ {6}\S", line):
            in_agent_list = False
        match = re.match(r"^(\s*)(- )?uuid: ([0-9a-f]{32})$", line.rstrip("\n"))
        if match and match.group(3) != STOCK_GROUP_UUID:
            line = f"{match.group(1)}{match.group(2) or ''}uuid: {active_uuid(match.group(3))}\n"
        if in_agent_list and re.match(r"^ {8}- uuid: ", line):
            element = []
        if in_agent_list and re.match(r"^ {10}key: ", line) and not any(
                re.match(r"^ {10}type: ", seen) for seen in element):
            out.append("          type: ZABBIX_ACTIVE\n")
        element.append(line)
        line = line.replace(NAME, ACTIVE_NAME)
        out.append(line)
        if line == "      description: |\n":
            # The template's description: the note goes after its first paragraph.
            end = index + 1
            while end < len(lines) and lines[end].startswith("        "):
                end += 1
            lines.insert(end, DESCRIPTION_NOTE)
    return "".join(out)


def rewrite(transform, arguments):
    """Writes transform of the file arguments[0] to arguments[1], or to standard output."""
    with open(arguments[0], encoding="utf-8") as source:
        text = transform(source.read())
    if len(arguments) > 1:
        with open(arguments[1], "w", encoding="utf-8") as output:
            output.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(rewrite(active, sys.argv[1:]))
