#!/usr/bin/python3
"""The Zabbix template against the shipped agent configuration.

It must parse as a 6.0 export (and its 7.0 exports as 7.0 ones); every UUID must be a unique version 4 UUID
written as 32 lower-case hex digits; every key must be one the agent
configuration defines or the agent's own vfs.file.time; every trigger must
refer to items of the template; every user macro must have a default; and
the error check of every item must catch the four failure lines and nothing
else; every value of a discovered tablespace must be a dependent item of a
snapshot master kept nowhere, taken by a JSONPath that quotes the name, so
that the discovery filter needs no rule against any character.

And the form that Zabbix's template guidelines ask for: the stock group with
its stock UUID; template tags; a component tag and a description on every
item and item prototype; a scope tag on every trigger; no user macro and no
{ITEM.LASTVALUE} in a trigger's name (its threshold goes in the event name,
its value in the operational data); free-space triggers that recover only
a margin above their threshold; in the 7.0 exports, the total and the
status kept only when they change, with a heartbeat (none in the 6.0
exports: Zabbix 6.0 would keep the item unsupported after a failure);
intervals that macros set; a discovery lifetime of weeks, and in the 7.0
exports lost items disabled first; a dashboard that shows first the
tablespaces closest to full and pages through the graphs. The active
variant must be what zabbix/active_template.py makes of the template, the
7.0 exports what zabbix/template_7_0.py makes of the 6.0 ones, and all pass
the same checks.
Each figure of the figure table (report/lookup.h, as `reportjob columns`
prints it) must have its snapshot master and its item prototype, and the
template no figure that the table lacks.
What the real server does with all this is tested by
tests/zabbix_server/server_test.py. Exits 77 (skipped) without PyYAML.

    template_test.py ZABBIX_DIR BUILD_DIR    (the templates and the agent configuration; the build)
"""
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
import report_columns  # noqa: E402


def walk(node, path=""):
    """Every (path, key, value) of the document."""
    if isinstance(node, dict):
        for key, value in node.items():
            yield path, key, value
            yield from walk(value, f"{path}/{key}")
    elif isinstance(node, list):
        for index, value in enumerate(node):
            yield from walk(value, f"{path}[{index}]")


TEMPLATE = "oracle_tablespaces_template.yaml"
CONF = "userparameter_oracle_tablespace.conf.in"
# The forecast's hourly figure, as its trigger names it.
HOURLY = "/oracle.tablespace.used.hourly[{#TABLESPACE}],"


def main(zabbix_dir, built):
    figures = report_columns.words(built)
    sys.path.insert(0, os.path.abspath(zabbix_dir))
    import active_template
    import template_7_0

    def read(name):
        with open(os.path.join(zabbix_dir, name), encoding="utf-8") as source:
            return source.read()
    text = read(TEMPLATE)
    variants = [(TEMPLATE, text, "6.0", "ZABBIX_PASSIVE")]
    for name, made, version, agent_type in (
            ("oracle_tablespaces_template_active.yaml", active_template.active(text), "6.0", "ZABBIX_ACTIVE"),
            ("oracle_tablespaces_template_7.0.yaml", template_7_0.for_7_0(text), "7.0", "ZABBIX_PASSIVE"),
            ("oracle_tablespaces_template_active_7.0.yaml", template_7_0.for_7_0(active_template.active(text)),
             "7.0", "ZABBIX_ACTIVE")):
        check(f"{name} is what zabbix/active_template.py and zabbix/template_7_0.py make of the template "
              "(run them again after a change to the template)", read(name) == made)
        variants.append((name, read(name), version, agent_type))
    for name, variant, version, agent_type in variants:
        print(f"--- {name}")
        template_checks(yaml.safe_load(variant), os.path.join(zabbix_dir, CONF), version, agent_type, figures)
    return finish()


def template_checks(document, conf_path, version, agent_type, figures):
    export = document["zabbix_export"]
    check(f"a {version} export", export["version"] == version)
    template = export["templates"][0]
    name = template["template"]

    uuids = [value for _, key, value in walk(document) if key == "uuid"]
    check(f"{len(uuids)} UUIDs, all version 4 in 32 lower-case hex digits",
          all(re.fullmatch(r"[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}", str(u)) for u in uuids))
    check("UUIDs unique", len(set(uuids)) == len(uuids))
    elements = list(export.get("groups", export.get("template_groups"))) + list(export["templates"])
    for _, key, value in walk(template):
        if key in ("items", "discovery_rules", "item_prototypes", "triggers", "trigger_prototypes"):
            elements += value
    check(f"all {len(elements)} elements carry a UUID", all("uuid" in element for element in elements))

    with open(conf_path, encoding="utf-8") as source:
        defined = set(re.findall(r"^UserParameter=([^,\[]+)", source.read(), re.M))
    builtin = {"vfs.file.time", "vfs.file.owner", "vfs.file.contents", "system.localtime"}
    keys = [value for _, key, value in walk(document) if key == "key"]
    dependent = {value["key"] for _, key, values in walk(template) if key in ("items", "item_prototypes", "discovery_rules")
                 for value in values if value.get("type") in ("DEPENDENT", "CALCULATED")}
    check(f"{len(keys)} keys, all defined by the agent configuration or the agent, or dependent and calculated items'",
          all(key.split("[")[0] in defined | builtin or key in dependent for key in keys))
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
    # The failure line's pattern is written once, as a macro, which the
    # server expands in the preprocessing steps.
    macros = {macro["macro"]: macro["value"] for macro in template["macros"]}
    failure = macros.get("{$ORACLE.FAILURE.LINE}", "")
    check("the failure line's pattern is a macro, anchored at the start", failure.startswith("^"), failure)
    readers = [item for item in checked if item["key"].startswith("oracle.report.cell[")]
    check("the read-failure items keep only the failure line",
          len(readers) == 2 and all([s["type"] for s in item["preprocessing"]] == ["REGEX"] and
                                    item["preprocessing"][0]["parameters"] ==
                                    ["({$ORACLE.FAILURE.LINE})|[\\s\\S]*", "\\1"] for item in readers))
    failure_lines = ["Error: open /tmp/oracle/storeusage.csv: no such file or directory",
                     "Error!", "Open csv files error: open /tmp/oracle/x.csv: permission denied",
                     "json err: cannot allocate memory\n", "Error: line 2, column 0: wrong number of fields in line",
                     "sh: 1: /usr/bin/storeusage: not found", "sh: /usr/bin/storeusage: No such file or directory"]
    values = ["50.00", "734003200", "READ ONLY", "", '{"data":null}', "Errors in tablespace", "shared"]
    for step in (step for item in readers for step in item["preprocessing"]):
        keep = re.compile(step["parameters"][0].replace("{$ORACLE.FAILURE.LINE}", failure))
        check("the read-failure step keeps each failure line whole and empties a value",
              all(keep.match(line).group(1) == line for line in failure_lines) and
              all(keep.match(value).group(1) is None for value in values))

    rules = {rule["key"]: rule for rule in template["discovery_rules"]}
    conditions = rules["oracle.tablespace.discovery"]["filter"]["conditions"]
    check("discovery filters names by the two macros alone",
          sorted(c["value"] for c in conditions) == ["{$ORACLE.TABLESPACE.MATCHES}", "{$ORACLE.TABLESPACE.NOT_MATCHES}"])
    masters = {item["key"]: item for item in template["items"] if item["key"].startswith("oracle.tablespace.snapshot[")}
    states = [item for item in template["items"] if item["key"] == "oracle.database.states"]
    check("the state report read through storestates, kept nowhere",
          len(states) == 1 and str(states[0].get("history")) == "0" and states[0]["value_type"] == "TEXT")
    state_rules = [rule for rule in template["discovery_rules"] if rule.get("master_item", {}).get("key") ==
                   "oracle.database.states"]
    check("the database, container and container-by-instance discoveries refuse a state report that failed (its "
          "databases are not lost); the first two take the list",
          len(state_rules) == 3 and all((r["preprocessing"][0]["type"], r["preprocessing"][0]["parameters"]) ==
                                        ("CHECK_JSON_ERROR", ["$.databases_error"]) for r in state_rules) and
          sum([(s["type"], s["parameters"]) for s in r["preprocessing"]] ==
              [("CHECK_JSON_ERROR", ["$.databases_error"]), ("JSONPATH", ["$.databases"])] for r in state_rules) == 2)
    check(f"{len(figures) + 1} snapshot masters (one per figure and the status), kept nowhere",
          len(masters) == len(figures) + 1 and all(str(m.get("history")) == "0" and m["value_type"] == "TEXT" for m in masters.values()))
    # A name holding {$ is looked up as the masters write it, {"$, which the
    # server takes for no user macro of its own.
    rule = rules["oracle.tablespace.discovery"]
    check("each master writes a name's {$ as {\"$, and the discovery gives the name so written as "
          "{#TABLESPACE.LOOKUP}",
          all([(s["type"], s["parameters"]) for s in m.get("preprocessing", [])] ==
              [("JAVASCRIPT", ["return value.split('{$').join('{\\\\\"$');"])] for m in masters.values()) and
          [s["type"] for s in rule.get("preprocessing", [])] == ["JAVASCRIPT"] and
          "element['{#TABLESPACE.LOOKUP}'] = element['{#TABLESPACE}'].split('{$').join('{\"$');" in
          rule["preprocessing"][0]["parameters"][0])
    # The forecast's hourly figure is the server's own, calculated from a dependent one.
    calculated = [p for p in rules["oracle.tablespace.discovery"]["item_prototypes"] if p.get("type") == "CALCULATED"]
    check("one calculated prototype: the hourly used figure, the last of the five-minute one, at a macro's interval",
          [(p["key"], p["params"], p["delay"]) for p in calculated] ==
          [("oracle.tablespace.used.hourly[{#TABLESPACE}]", "last(//oracle.tablespace.usage[{#TABLESPACE},used])",
            "{$ORACLE.TABLESPACE.FORECAST.INTERVAL}")], calculated)
    prototypes = [p for p in rules["oracle.tablespace.discovery"]["item_prototypes"] if p not in calculated]
    check("every item prototype is a dependent item of its own snapshot master (one dependent per "
          "tablespace and master: Zabbix allows 29,999 per master)",
          all(p.get("type") == "DEPENDENT" for p in prototypes) and
          sorted(p["master_item"]["key"] for p in prototypes) == sorted(list(masters) + ["oracle.tablespace.limits"]))
    usage = {p["key"] for p in prototypes if p["key"].startswith("oracle.tablespace.usage[")}
    for word in figures:
        check(f"the figure {word} of the figure table (report/lookup.h) has its snapshot master "
              f"oracle.tablespace.snapshot[{word}] and its item prototype oracle.tablespace.usage[{{#TABLESPACE}},{word}]",
              f"oracle.tablespace.snapshot[{word}]" in masters and
              f"oracle.tablespace.usage[{{#TABLESPACE}},{word}]" in usage)
    extra = sorted(set(masters) - {f"oracle.tablespace.snapshot[{word}]" for word in figures + ["status"]}) + \
        sorted(usage - {f"oracle.tablespace.usage[{{#TABLESPACE}},{word}]" for word in figures})
    check("no figure that the figure table (report/lookup.h) lacks", not extra, extra)
    check("each value is taken by one JSONPath query as the first step (which the server answers from "
          "the master's value parsed once), the name in brackets and double quotes, where Zabbix escapes it; "
          "then the value out of its JSON, then the failure check on the value as the program wrote it, so "
          "that the error is the program's line, not JSON text",
          all([s["type"] for s in p["preprocessing"] if s["type"] != "DISCARD_UNCHANGED_HEARTBEAT"] ==
              ["JSONPATH", "JSONPATH", "CHECK_REGEX_ERROR"] and
              p["preprocessing"][0]["parameters"] == ['$[" error","{#TABLESPACE.LOOKUP}"]'] and
              p["preprocessing"][0].get("error_handler") == "CUSTOM_ERROR" and
              p["preprocessing"][1]["parameters"] == ["$[0]"] and
              p["preprocessing"][-1]["parameters"] == ["{$ORACLE.FAILURE.LINE}", "\\0"] for p in prototypes))
    pattern = re.compile(failure)
    found = [pattern.match(line) for line in failure_lines + ['Error: line 3, column 7: bare " in non-quoted-field']]
    check("the pattern makes each failure line, whole and as the program wrote it, the error",
          all(m and m.group(0) == line for m, line in zip(found, failure_lines)))
    check("and lets values through", not any(pattern.match(value) for value in values))
    form_checks(export, template, version, agent_type, figures)


def tags(element):
    return {(tag["tag"], tag["value"]) for tag in element.get("tags", [])}


def form_checks(export, template, version, agent_type, figures):
    check("the stock group Templates/Databases with its stock UUID (that of Zabbix 6.0's and 7.0's data.sql)",
          export["groups" if version == "6.0" else "template_groups"] == [{"uuid": "748ad4d098d447d492bb935c907f652f", "name": "Templates/Databases"}])
    check("template tags class: database and target: oracle",
          {("class", "database"), ("target", "oracle")} <= tags(template))
    rules = template["discovery_rules"]
    items = template["items"] + [p for rule in rules for p in rule["item_prototypes"]]
    check(f"each of {len(items)} items and item prototypes has a description",
          all(item.get("description", "").strip() for item in items))
    check("and a component tag", all(any(name == "component" for name, _ in tags(item)) for item in items))
    polled = [item for item in template["items"] + rules if item.get("type", "ZABBIX_PASSIVE") != "DEPENDENT"]
    check(f"the {len(polled)} items and rules the agent answers are of type {agent_type}",
          polled and all(item.get("type", "ZABBIX_PASSIVE") == agent_type for item in polled))
    check("and their intervals are user macros, which a host can shorten",
          all(re.fullmatch(r"\{\$[A-Z0-9_.]+\}", str(item["delay"])) for item in polled))
    triggers = [t for item in items + rules for t in item.get("triggers", []) + item.get("trigger_prototypes", [])]
    triggers += export.get("triggers", [])
    scopes = {"availability", "capacity", "performance", "notice", "security"}
    check(f"each of {len(triggers)} triggers and prototypes has one scope tag of Zabbix's",
          all(len([v for n, v in tags(t) if n == "scope"]) == 1 and
              all(v in scopes for n, v in tags(t) if n == "scope") for t in triggers))
    check("free-space triggers have the scope capacity, the status trigger availability",
          all(("scope", "capacity") in tags(t) for t in triggers if ",pctfree]" in t["expression"]) and
          all(("scope", "availability") in tags(t) for t in triggers if "detail[" in t["expression"]))
    check("no trigger name holds a user macro or {ITEM.LASTVALUE}",
          not any("{$" in t["name"] or "{ITEM.LASTVALUE" in t["name"] for t in triggers))
    for trigger in triggers:
        # The history that the forecast needs (a count of values) is a condition, not a threshold.
        # The upper end of an escalation's band (<=) is the next problem's threshold, in that one's name.
        thresholds = [m for f, op, m in re.findall(r'(\w*)\([^()]*\)([<>=]+)"?(\{\$[^}]+\})', trigger["expression"])
                      if f != "count" and op != "<="]
        check(f"{trigger['name']}: its thresholds {thresholds} are in its event name",
              all(m in trigger.get("event_name", "") for m in thresholds))
    # Below the percentage, below the floor in bytes, and only where the tablespace's own limit binds.
    own = r'(last\([^()]*pctfree\]\))<(\{\$ORACLE\.TABLESPACE\.PFREE\.(?:WARN|HIGH):"\{#TABLESPACE\}"\}) and ' \
          r'(last\([^()]*free\]\))<(\{\$ORACLE\.TABLESPACE\.FREE\.MIN:"\{#TABLESPACE\}"\}) and ' \
          r'(last\([^()]*limit\[\{#TABLESPACE\}\]\))<>"storage"'
    free = [(t, re.fullmatch(own, t["expression"])) for t in triggers]
    free = [(t, m) for t, m in free if m]
    check(f"the {len(free)} free-space triggers fire only where the tablespace's own limit binds, below a floor "
          "in bytes, and recover only a margin above their threshold",
          len(free) == 2 and all(
              t.get("recovery_mode") == "RECOVERY_EXPRESSION" and
              t["recovery_expression"] == f'{m[1]}>={m[2]}+{{$ORACLE.TABLESPACE.PFREE.MARGIN}} or {m[3]}>={m[4]} '
              f'or {m[5]}="storage"' for t, m in free))
    # Zabbix 6.0 saves a preprocessing step's last value only when the whole
    # preprocessing succeeds: after a report failure, a value the same as
    # before it would be discarded and leave the item unsupported for up to
    # the heartbeat (seen on the real 6.0 server). So the 6.0 export keeps
    # every value; the 7.0 export the total and the status only when they
    # change, the step right after the query, so that it sees a failure line.
    kept_on_change = sorted(p["key"] for p in items if [s["type"] for s in p.get("preprocessing", [])][2:4] ==
                            ["DISCARD_UNCHANGED_HEARTBEAT", "CHECK_REGEX_ERROR"] and
                            p["preprocessing"][2]["parameters"] == ["1h"])
    # (A database's state of each run is kept once per run: that is what it is for.)
    discarding = [p["key"] for p in items for s in p.get("preprocessing", []) if s["type"].startswith("DISCARD")
                  and p["key"].startswith("oracle.tablespace.")]
    if version == "6.0":
        check("no value of a tablespace is discarded when unchanged (6.0 would leave it unsupported after a "
              "failure)", not discarding, discarding)
    else:
        check("the status and the total kept only when they change, with an hourly heartbeat, the step right "
              "before the failure check; every other value at every report",
              kept_on_change == sorted(discarding) == ["oracle.tablespace.detail[{#TABLESPACE}]",
                                               "oracle.tablespace.usage[{#TABLESPACE},total]"], discarding)
    # Nothing goes silent: every item whose silence would leave the others
    # with their last values has a nodata() problem (a snapshot master keeps
    # no history, so a small item of its own that comes with it), and the
    # stale-report problems measure both reports' ages on the agent's clock.
    by_key = {item["key"]: item for item in items}
    # (A root's silence stands for its own: what depends on it also asks
    # that the root's item still comes, so that it never opens first.)
    watched = sorted(re.match(r'nodata\(/[^/]+/(.*?),\{\$ORACLE\.NODATA\.PERIOD(?::"\w+")?\}\)=1(?: and |$)',
                              t["expression"]).group(1) for t in triggers if t["expression"].startswith("nodata("))
    masters = [by_key[key].get("master_item", {}).get("key", key) for key in watched]
    check("a nodata() problem for each snapshot master, each read check, each report's time and the state report",
          sorted(masters) == sorted([f"oracle.tablespace.snapshot[{p}]" for p in figures + ["status"]] +
                                    ["oracle.report.cell[storeusage]", "oracle.report.cell[tablespace_info]",
                                     "vfs.file.time[/tmp/oracle/storeusage.csv,modify]",
                                     "vfs.file.time[/tmp/oracle/tablespace_info.csv,modify]",
                                     "vfs.file.time[/tmp/oracle/databases.csv,modify]",
                                     "oracle.database.states", "system.localtime"]), watched)
    # One root per cause: the agent's silence, then the template's keys', each with a shorter period than
    # what depends on it.
    roots = {"agent": "Oracle database host: the agent does not answer", "keys": "Oracle databases: no state report"}
    by_name = {t["name"]: t for t in triggers}
    check("the agent's silence is the root of every other silence problem, the state report's of the keys'",
          all(t["name"] == roots["agent"] or
              roots["agent"] in [d["name"] for d in by_name[t["name"]].get("dependencies", [])] or
              roots["keys"] in [d["name"] for d in by_name[t["name"]].get("dependencies", [])]
              for t in triggers if t["expression"].startswith("nodata(")) and
          [d["name"] for d in by_name[roots["keys"]]["dependencies"]] == [roots["agent"]])
    check("the roots' periods are macros with contexts, shorter than the others' by default",
          ':"agent"}' in by_name[roots["agent"]]["expression"] and ':"keys"}' in by_name[roots["keys"]]["expression"])
    check("the snapshots' silence depends on their report's read problem",
          all(any(d["name"].endswith("report cannot be read") for d in t.get("dependencies", []))
              for t in triggers if t["expression"].startswith("nodata(") and "snapshot.length[" in t["expression"]))
    host = template["template"]
    job = [t for t in triggers if t["expression"].startswith(
        f"last(/{host}/system.localtime)-last(/{host}/"
        "vfs.file.time[/tmp/oracle/databases.csv,modify])")]
    check("the job's age on the agent's clock, average then high, one at a time",
          sorted(t["priority"] for t in job) == ["AVERAGE", "HIGH"] and
          any("<={$ORACLE.REPORT.AGE.MAX.HIGH}" in t["expression"] for t in job), [t["name"] for t in job])
    stale = sorted(re.findall(r"vfs\.file\.time\[/tmp/oracle/(\w+)\.csv", t["expression"])[0] for t in triggers
                   if re.match(r"last\(/[^/]+/oracle\.database\.last_read\)-last\(/[^/]+/vfs\.file\.time\[",
                               t["expression"]))
    check("both reports stale only against the newest read (not when the job or every database stops)",
          stale == ["storeusage", "tablespace_info"], stale)
    forecast = [t for t in triggers if "forecast(" in t["expression"]]
    check("the forecast: only below a free level, with enough hourly values, the hourly used figure's line against "
          "the total, a recovery expression on the five-minute figures, held back by the high problem",
          len(forecast) == 1 and all("last(" in t["expression"].split(" and ")[0] and
                                     re.search("count\\(/[^/]+" + re.escape(HOURLY), t["expression"]) and
                                     re.search("forecast\\(/[^/]+" + re.escape(HOURLY), t["expression"]) and
                                     "timeleft(" not in t["expression"] and
                                     "{$ORACLE.TABLESPACE.FORECAST.MIN_HOURS}" in t["expression"] and
                                     t.get("recovery_mode") == "RECOVERY_EXPRESSION" and
                                     ",total])" in t["recovery_expression"] and
                                     [d["name"] for d in t.get("dependencies", [])] ==
                                     ["Tablespace {#TABLESPACE}: free space is critically low"] for t in forecast))
    # Left out by the discovery, not by the expression: no hourly item, no trigger.
    rule = next(r for r in template["discovery_rules"] if r["key"] == "oracle.tablespace.discovery")
    override = rule.get("overrides", [{}])[0]
    macros = {macro["macro"]: macro["value"] for macro in template["macros"]}
    regex = macros.get(override.get("filter", {}).get("conditions", [{}])[0].get("value"), "^$")
    check("no forecast for undo and temporary tablespaces by default: an override of the discovery, by a macro",
          len(rule.get("overrides", [])) == 1 and
          sorted((o["operationobject"], o["value"], o["discover"]) for o in override["operations"]) ==
          [("ITEM_PROTOTYPE", "used, hourly", "NO_DISCOVER"),
           ("TRIGGER_PROTOTYPE", "predicted to run out of space", "NO_DISCOVER")] and
          all(re.search(regex, n) for n in ("UNDOTBS1", "TEMP", "PDB1:UNDO_2", "ORCL:PDB1:TEMP")) and
          not any(re.search(regex, n) for n in ("USERS", "PDB1:TEMPLATES_X:DATA", "SYSTEM")), override)
    databases = {t["name"]: t for t in triggers if "oracle.database." in t["expression"] or
                 "oracle.container." in t["expression"]}
    check("a database that failed in two runs in a row, or unread past a first limit: average, with the reason "
          "as operational data, until the second limit",
          any(f'count(/{host}/oracle.database.run[{{#DATABASE}}],#2,"like","FAILED ")=2' in
              t["expression"] and '{$ORACLE.DATABASE.READ.AGE.MAX.WARN:"{#DATABASE}"}' in t["expression"] and
              '<={$ORACLE.DATABASE.READ.AGE.MAX.HIGH:"{#DATABASE}"}' in t["expression"] and
              t["opdata"] == "{ITEM.LASTVALUE1}" and t["priority"] == "AVERAGE" for t in databases.values()),
          sorted(databases))
    check("past the second limit, on the agent's clock, high; a skipped one excepted; none while the job is dead",
          any('>{$ORACLE.DATABASE.READ.AGE.MAX.HIGH:"{#DATABASE}"}' in t["expression"] and
              f"system.localtime)-last(/{host}/oracle.database.last_success[" in
              t["expression"] and '<>"SKIPPED"' in t["expression"] and
              "databases.csv,modify])<={$ORACLE.REPORT.AGE.MAX.WARN}" in t["expression"] and t["priority"] == "HIGH"
              for t in databases.values()))
    check("a container not open read write, a macro with context to accept another state",
          any('{$ORACLE.CONTAINER.STATE.OK:\\"{#DATABASE}:{#CONTAINER}\\"}' in t["expression"]
              for t in databases.values()))
    check("a container's problems only where this node reports it (REPORTS not NO), by instance too",
          all('reports[{#DATABASE},{#CONTAINER}])<>"NO"' in t["expression"] for t in databases.values()
              if "oracle.container.state[" in t["expression"]) and
          any("oracle.container.instance[" in t["expression"] for t in databases.values()))
    unread = [t for t in triggers if re.search(r"oracle\.report\.cell\[\w+\]\)\)>0|vfs\.file\.time\[/tmp/oracle/"
                                               r"(storeusage|tablespace_info)\.csv,modify\],", t["expression"])]
    check(f"the {len(unread)} read and modification-time problems of the usage and info reports quiet on a host "
          "that reads no database into them (all standbys)",
          len(unread) == 4 and all(t["expression"].endswith(f"last(/{host}/oracle.database.reported)>0")
                                   for t in unread), [t["name"] for t in unread])
    days = {"d": 1, "w": 7}
    check("a discovery lifetime of at least two weeks: a pluggable database closed for maintenance keeps its history",
          all(re.fullmatch(r"\d+[dw]", r["lifetime"]) and
              int(r["lifetime"][:-1]) * days[r["lifetime"][-1]] >= 14 for r in rules))
    if version != "6.0":
        check("lost items disabled after a day, before they are deleted",
              all((r.get("enabled_lifetime_type"), r.get("enabled_lifetime")) == ("DISABLE_AFTER", "1d")
                  for r in rules))
    widgets = [w for d in template["dashboards"] for p in d["pages"] for w in p["widgets"]]
    first = [w for w in widgets if int(w.get("x", 0)) == 0 and int(w.get("y", 0)) == 0]
    fields = {f["name"]: f["value"] for f in first[0]["fields"]} if first else {}
    text_widget, item_field, graphs = (("PLAIN_TEXT", "itemids", "GRAPH_PROTOTYPE") if version == "6.0" else
                                       ("itemhistory", "columns.0.itemid", "graphprototype"))
    check("the dashboard shows first (top left) the tablespaces closest to full",
          first and first[0]["type"] == text_widget and
          fields.get(item_field, {}).get("key") == "oracle.tablespace.fullest")
    pages = [{f["name"]: f["value"] for f in w["fields"]} for w in widgets if w["type"] == graphs]
    check("its graphs page through the tablespaces a few at a time, however many there are",
          pages and all(int(f["columns"]) * int(f["rows"]) <= 4 for f in pages))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
