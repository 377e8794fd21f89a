#!/usr/bin/python3
"""The Zabbix template against the shipped agent configuration.

It must parse as a 6.0 export; every UUID must be a unique version 4 UUID
written as 32 lower-case hex digits; every key must be one the agent
configuration defines or the agent's own vfs.file.time; every trigger must
refer to items of the template; every user macro must have a default; and
the error check of every item must catch the four failure lines and nothing
else; every value of a discovered tablespace must be a dependent item of a
snapshot master kept nowhere, taken by a JSONPath that quotes the name, so
that the discovery filter needs no rule against any character. What
the real server accepts is tested by tests/zabbix_server/server_test.py. Exits 77
(skipped) without PyYAML.

    template_test.py TEMPLATE USERPARAMETER_CONF_IN
"""
import json
import os
import re
import sys

try:
    import yaml
except ImportError:
    print("PyYAML is not installed (python3-yaml)")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def walk(node, path=""):
    """Every (path, key, value) of the document."""
    if isinstance(node, dict):
        for key, value in node.items():
            yield path, key, value
            yield from walk(value, f"{path}/{key}")
    elif isinstance(node, list):
        for index, value in enumerate(node):
            yield from walk(value, f"{path}[{index}]")


def main(template_path, conf_path):
    with open(template_path, encoding="utf-8") as source:
        document = yaml.safe_load(source)
    export = document["zabbix_export"]
    check("a 6.0 export", export["version"] == "6.0")
    template = export["templates"][0]
    name = template["template"]

    uuids = [value for _, key, value in walk(document) if key == "uuid"]
    check(f"{len(uuids)} UUIDs, all version 4 in 32 lower-case hex digits",
          all(re.fullmatch(r"[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}", str(u)) for u in uuids))
    check("UUIDs unique", len(set(uuids)) == len(uuids))
    elements = list(export["groups"]) + list(export["templates"])
    for _, key, value in walk(template):
        if key in ("items", "discovery_rules", "item_prototypes", "triggers", "trigger_prototypes"):
            elements += value
    check(f"all {len(elements)} elements carry a UUID", all("uuid" in element for element in elements))

    with open(conf_path, encoding="utf-8") as source:
        defined = set(re.findall(r"^UserParameter=([^,\[]+)", source.read(), re.M))
    builtin = {"vfs.file.time", "vfs.file.owner"}
    keys = [value for _, key, value in walk(document) if key == "key"]
    check(f"{len(keys)} keys, all defined by the agent configuration or the agent",
          all(key.split("[")[0] in defined | builtin for key in keys))
    check("discovery, usage and detail keys are used",
          {"oracle.tablespace.discovery", "oracle.tablespace.usage", "oracle.tablespace.detail"}
          <= {key.split("[")[0] for key in keys})

    expressions = [value for _, key, value in walk(document) if key == "expression"]
    referenced = [m for e in expressions for m in re.findall(r"\(/([^/]+)/([^\[,)]+(?:\[[^\]]*\])?)", e)]
    check("triggers refer to this template's items",
          bool(referenced) and all(host == name and key in keys for host, key in referenced))

    defaults = {macro["macro"] for macro in template["macros"]}
    used = set()
    for _, _, value in walk(document):
        if isinstance(value, str):
            used |= {m for m in re.findall(r"\{\$[A-Z0-9_.]+", value)}
    check(f"macros {sorted(used)} all have defaults",
          all(any(d.startswith(m + "}") or d == m + "}" for d in defaults) for m in used))

    checked = [value for _, key, value in walk(document)
               if key in ("items", "item_prototypes") for value in value]
    readers = [item for item in checked if item["key"].startswith("oracle.report.cell[")]
    check("the read-failure items keep only the failure line",
          len(readers) == 2 and all([s["type"] for s in item["preprocessing"]] == ["REGEX"] and
                                    item["preprocessing"][0]["parameters"][1] == "\\1" for item in readers))
    failure_lines = ["Error: open /tmp/oracle/storeusage.csv: no such file or directory",
                     "Error!", "Open csv files error: open /tmp/oracle/x.csv: permission denied",
                     "json err: cannot allocate memory\n", "Error: line 2, column 0: wrong number of fields in line",
                     "sh: 1: /usr/bin/storeusage: not found", "sh: /usr/bin/storeusage: No such file or directory"]
    values = ["50.00", "734003200", "READ ONLY", "", '{"data":null}', "Errors in tablespace", "shared"]
    for step in (step for item in readers for step in item["preprocessing"]):
        keep = re.compile(step["parameters"][0])
        check("the read-failure step keeps each failure line whole and empties a value",
              all(keep.match(line).group(1) == line for line in failure_lines) and
              all(keep.match(value).group(1) is None for value in values))

    conditions = [c for _, key, value in walk(document) if key == "conditions" for c in value]
    conditions = [c for _, key, value in walk(document) if key == "conditions" for c in value]
    check("discovery filters names by the two macros alone",
          sorted(c["value"] for c in conditions) == ["{$ORACLE.TABLESPACE.MATCHES}", "{$ORACLE.TABLESPACE.NOT_MATCHES}"])
    masters = {item["key"]: item for item in template["items"] if item["key"].startswith("oracle.tablespace.snapshot[")}
    check("five snapshot masters, kept nowhere",
          len(masters) == 5 and all(str(m.get("history")) == "0" and m["value_type"] == "TEXT" for m in masters.values()))
    prototypes = [p for rule in template["discovery_rules"] for p in rule["item_prototypes"]]
    check("every item prototype is a dependent item of its own snapshot master (one dependent per "
          "tablespace and master: Zabbix allows 29,999 per master)",
          all(p.get("type") == "DEPENDENT" for p in prototypes) and
          sorted(p["master_item"]["key"] for p in prototypes) == sorted(masters))
    check("each value is taken by one JSONPath query as the first step (which the server answers from "
          "the master's value parsed once), the name in brackets and double quotes, where Zabbix escapes it; "
          "then the failure check, then the value",
          all([s["type"] for s in p["preprocessing"]] == ["JSONPATH", "CHECK_REGEX_ERROR", "JSONPATH"] and
              p["preprocessing"][0]["parameters"] == ['$[" error","{#TABLESPACE}"]'] and
              p["preprocessing"][0].get("error_handler") == "CUSTOM_ERROR" and
              p["preprocessing"][2]["parameters"] == ["$[0]"] for p in prototypes))
    patterns = {s["parameters"][0] for p in prototypes for s in p["preprocessing"] if s["type"] == "CHECK_REGEX_ERROR"}
    check("one failure pattern", len(patterns) == 1)
    for pattern in patterns:
        found = [re.search(pattern, json.dumps([line], ensure_ascii=False)) for line in failure_lines]
        check("it makes each failure line, as the query gives it, the error",
              all(m and m.group(1) == json.dumps(line)[1:-1] for m, line in zip(found, failure_lines)))
        check("and lets values through",
              not any(re.search(pattern, json.dumps([value], ensure_ascii=False)) for value in values))
    return finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
