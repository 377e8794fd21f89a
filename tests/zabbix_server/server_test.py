#!/usr/bin/python3
"""The template on a real Zabbix server, end to end, on Zabbix 6.0 or 7.0.

Starts PostgreSQL, zabbix_server, the frontend API and zabbix_agentd from
Debian's packages on free loopback ports (zabbix_stack.py): 6.0 from this
machine, 7.0 chrooted in the Debian 13 root of scripts/zabbix7-root.sh. It imports the
template file as shipped for the version through the API (on 7.0 its 6.0
export first, which must come to the same but for the 7.0 export's
additions), links it to a host whose agent
runs the built programs on fixture reports, asks for checks at once
(task.create) and asserts what a user sees: discovery and its filters, every
value against what the program prints, the free-space, status, forecast,
stale-report, report-failure and directory-owner problems opening and
resolving, the discovered graphs and the template dashboard. Then the same
host is monitored through a zabbix_proxy: the same discovery, values and
problems; and the template's active variant on a host whose agent makes
active checks alone: the same again.

Runs in a private mount namespace: a temporary directory is bound over
/etc/zabbix and a fresh one on /tmp/oracle; the machine's own are never
written. Exits 77 (skipped) without root or without the packages (or the
7.0 root), unless CI is set, when a missing one is a failure.

    server_test.py BUILD_DIR ZABBIX_DIR VERSION    (ZABBIX_DIR: the templates and the agent configuration)
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import dashboard_view  # noqa: E402
import zabbix_stack  # noqa: E402
from checks import check, failures, finish  # noqa: E402
import report_columns  # noqa: E402
import zabbix_system  # noqa: E402

TEMPLATE_NAME = zabbix_stack.TEMPLATE_NAME
HOST = "oracle-db"
# The masters beside the snapshots that keep no history, so show no value.
KEPT_NOWHERE = ("oracle.database.states", "oracle.storage.report", "oracle.tablespace.limits")

# name: the figures of GIVEN (the others of the figure table are 0)
GIVEN = ("used", "free", "total", "pctfree")
USAGE = {
    "SYSTEM": (734003200, 52428800, 786432000, "6.67"),
    "USERS": (8912896, 1572864, 10485760, "15.00"),
    "DATA": (5242880, 5242880, 10485760, "50.00"),
    "A B": (1, 2, 3, "66.67"),
    "ARCHIVE": (2097152, 8388608, 10485760, "80.00"),
    "GROWING": (1048576, 9437184, 10485760, "90.00"),
    "TEMP": (3145728, 7340032, 10485760, "70.00"),
    "UNDOTBS1": (4194304, 6291456, 10485760, "60.00"),
    "scratch": (3145728, 7340032, 10485760, "70.00"),
    "O'BRIEN": (3145728, 7340032, 10485760, "70.00"),
    # Names that only dependent items can serve with the agent's default
    # UnsafeUserParameters=0: none of them may reach a shell.
    "PDB1:A$B#C": (1048576, 2097152, 3145728, "66.67"),
    'Q"UOTE, \'IT\'': (4, 5, 9, "55.56"),
    "BACK\\SLASH": (6, 7, 13, "53.85"),
    "DONNÉES ÉTÉ 日本": (8, 9, 17, "52.94"),
    "ENDS\\": (10, 11, 21, "52.38"),
    # Names written like a template's user macro and its discovery macro:
    # names, which no macro may replace. The second one's keys would be the
    # prototypes' own: the discovery refuses it, and says why.
    "{$ORACLE.TABLESPACE.PFREE.WARN}": (3145728, 7340032, 10485760, "70.00"),
    "{#TABLESPACE}": (3145728, 7340032, 10485760, "70.00"),
}
STATUS = {"SYSTEM": "ONLINE", "USERS": "READ ONLY", "DATA": "OFFLINE", "A B": "ONLINE",
          "ARCHIVE": "OFFLINE", "GROWING": "ONLINE", "TEMP": "ONLINE", "UNDOTBS1": "ONLINE", "O'BRIEN": "ONLINE",
          "PDB1:A$B#C": "ONLINE", 'Q"UOTE, \'IT\'': "ONLINE", "BACK\\SLASH": "ONLINE",
          "DONNÉES ÉTÉ 日本": "ONLINE", "ENDS\\": "ONLINE", "{$ORACLE.TABLESPACE.PFREE.WARN}": "ONLINE",
          "{#TABLESPACE}": "ONLINE"}
SPECIAL = ["PDB1:A$B#C", 'Q"UOTE, \'IT\'', "BACK\\SLASH", "DONNÉES ÉTÉ 日本", "ENDS\\", "O'BRIEN", "A B",
           "{$ORACLE.TABLESPACE.PFREE.WARN}"]
# What the host overrides: the filter macros, and context macros for one
# tablespace each.
HOST_MACROS = {
    "{$ORACLE.TABLESPACE.MATCHES}": "^[A-Z{]",
    "{$ORACLE.TABLESPACE.NOT_MATCHES}": "^TEMP$",
    '{$ORACLE.TABLESPACE.PFREE.WARN:"DATA"}': "60",
    '{$ORACLE.TABLESPACE.STATUS.OK:"ARCHIVE"}': "^(ONLINE|READ ONLY|OFFLINE)$",
    '{$ORACLE.CONTAINER.STATE.OK:"ORCL:PDB2"}': "^(READ WRITE|MOUNTED)$",
    # The forecast's hourly figure every 2 s, so that a series of reports makes its history.
    "{$ORACLE.TABLESPACE.FORECAST.INTERVAL}": "2s",
}
DISCOVERED = sorted(["A B", "ARCHIVE", "DATA", "GROWING", "SYSTEM", "UNDOTBS1", "USERS", "O'BRIEN", "PDB1:A$B#C",
                     'Q"UOTE, \'IT\'', "BACK\\SLASH", "DONNÉES ÉTÉ 日本", "ENDS\\", "{$ORACLE.TABLESPACE.PFREE.WARN}"])
# The tablespaces that get a forecast: not the undo one.
FORECAST = [name for name in DISCOVERED if name != "UNDOTBS1"]

# The job's state report, databases.csv: (database, container, state,
# seconds since the last success, reason). A container meant to be mounted
# (its macro's context accepts it) and a standby skipped for long raise nothing.
DATABASES = [
    ("ORCL", "", "OK", 0, ""),
    ("ORCL", "PDB1", "READ WRITE", 0, ""),
    ("ORCL", "PDB2", "MOUNTED", 3600, "PDB2 is MOUNTED on ORCL1; its tablespaces are not in the reports"),
    ("SALES", "", "OK", 0, ""),
    ("SALES", "PDB3", "READ WRITE", 0, ""),
    ("STBY", "", "SKIPPED", 100000, "a physical standby (MOUNTED): not reported"),
]


def csv_name(name):
    """The name as SQL*Plus pads it; a name with a blank, a comma or a quote quoted, blanks and all."""
    if any(c in name for c in ' ,"'):
        return '"' + f"{name:<14}".replace('"', '""') + '"'
    return f"{name:<16}"


def key_parameters(key):
    """The parameters of an item key, quoted ones unquoted as Zabbix reads them."""
    body = key[key.index("[") + 1:-1]
    parameters, at = [], 0
    while True:
        if body.startswith('"', at):
            end, text = at + 1, ""
            while body[end] != '"':
                if body.startswith('\\"', end):
                    text, end = text + '"', end + 2
                else:
                    text, end = text + body[end], end + 1
            parameters.append(text)
            at = end + 1
        else:
            end = body.find(",", at)
            end = len(body) if end < 0 else end
            parameters.append(body[at:end])
            at = end
        if at >= len(body):
            return parameters
        at += 1


class Reports:
    """The fixture reports on /tmp/oracle, replaced by rename as the job does."""

    def __init__(self, directory, built):
        self.directory = directory
        self.built = built
        self.usage = dict(USAGE)
        self.status = dict(STATUS)
        self.databases = {(d, c): (state, since, reason) for d, c, state, since, reason in DATABASES}
        # The later columns of a record, where they are not a lone
        # instance's: ROLE, SINCE_STATE, INSTANCE, MODES, PDB_STATUS, REPORTS.
        self.later = {}

    def put(self, name, text):
        path = os.path.join(self.directory, name)
        with open(path + ".new", "w", encoding="utf-8") as out:
            out.write(text)
        os.chmod(path + ".new", 0o644)
        os.rename(path + ".new", path)

    def write(self):
        rows = "".join(report_columns.usage_record(self.built, csv_name(name), dict(zip(GIVEN, figures)), __file__)
                       for name, figures in self.usage.items())
        self.put("storeusage.csv", report_columns.heading(self.built, "usage", [16]) + rows)
        rows = "".join(f"PERMANENT,{csv_name(name)},{status}\n" for name, status in self.status.items())
        self.put("tablespace_info.csv", report_columns.heading(self.built, "info", [9, 16]) + rows)

    def write_databases(self):
        """databases.csv as the job writes it: one heading, text quoted (a quote doubled), numbers plain."""
        now = int(time.time())

        def text(value):
            return '"' + value.replace('"', '""') + '"'
        def later(d, c, state):
            fields = {"ROLE": "" if c else "PHYSICAL STANDBY" if state == "SKIPPED" else "PRIMARY",
                      "SINCE_STATE": 0, "INSTANCE": d, "MODES": f"{d}={state}" if c else "",
                      "PDB_STATUS": "NORMAL" if c else "", "REPORTS": "YES", **self.later.get((d, c), {})}
            return ",".join(str(v) if k == "SINCE_STATE" else text(v) for k, v in fields.items())
        rows = "".join(f"{text(d)},{text(c)},{text(state)},{since},{now - since if state != 'SKIPPED' else 0},"
                       f"{text(reason)},{later(d, c, state)}\n"
                       for (d, c), (state, since, reason) in sorted(self.databases.items()))
        self.put("databases.csv", "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON,ROLE,SINCE_STATE,"
                 "INSTANCE,MODES,PDB_STATUS,REPORTS\n" + rows)

    def set_pctfree(self, name, pct):
        used, free, total, _ = self.usage[name]
        self.usage[name] = (used, free, total, pct)
        self.write()


class Host:
    """The monitored host through the API: its items, check-now and problems."""

    def __init__(self, stack, api, hostid):
        self.stack = stack
        self.api = api
        self.hostid = hostid

    def items(self):
        return self.api.call("item.get", {
            "hostids": self.hostid, "output": ["itemid", "key_", "lastvalue", "lastclock", "lastns",
                                               "state", "error", "value_type", "flags", "type",
                                               "master_itemid"]})

    def item(self, key):
        found = [item for item in self.items() if item["key_"] == key]
        assert found, f"no item {key}"
        return found[0]

    def check_now(self, keys):
        """Asks for checks of keys; a dependent item (type 18) is checked through its master."""
        ids = {item["master_itemid"] if item["type"] == "18" else item["itemid"]
               for item in self.items() if item["key_"] in keys}
        if ids:
            self.api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in ids])

    def problems(self):
        return sorted(p["name"] for p in self.api.call("problem.get", {
            "hostids": self.hostid, "output": ["name"]}))

    def await_state(self, label, keys, predicate, timeout=60):
        """Asks for checks of keys until predicate() holds; a failed check when it never does."""
        return await_true(self.stack, label, predicate, timeout, pause=1,
                          ask=lambda: self.check_now(keys), ask_every=5)

    def collect(self, key, since):
        """Asks for one item until it holds a value newer than since; that value."""
        value = {}

        def fresh():
            item = self.item(key)
            if (int(item["lastclock"]), int(item["lastns"])) > since:
                value["v"] = item["lastvalue"]
                return True
            return (item["lastclock"], item["error"])
        if self.await_state(f"{key} collected", [key], fresh):
            return value["v"]
        return None


def await_true(stack, label, predicate, timeout, pause, ask=None, ask_every=0):
    """Calls predicate every pause seconds, after asking for checks with ask
    (at most every ask_every seconds), until it returns True: an ok check
    then, a failed one with its last answer after timeout seconds."""
    deadline, asked, last = time.monotonic() + timeout, None, None
    while time.monotonic() < deadline:
        stack.check_alive()
        if ask and (asked is None or time.monotonic() - asked > ask_every):
            ask()
            asked = time.monotonic()
        time.sleep(pause)
        last = predicate()
        if last is True:
            break
    check(label, last is True, f"still {last!r} after {timeout} s")
    return last is True


def has_problem(host, name):
    return lambda: True if name in host.problems() else host.problems()


def no_problem(host, name):
    return lambda: True if name not in host.problems() else host.problems()


def exported(api, templateid):
    """The template as the server exports it, in YAML."""
    return api.call("configuration.export", {"format": "yaml", "options": {"templates": [templateid]}})


def import_template(api, version, source):
    """Imports a template file; True or the server's refusal."""
    try:
        return api.call("configuration.import", {"format": "yaml", "source": source,
                                                 "rules": zabbix_stack.import_rules(version)})
    except zabbix_stack.ApiError as error:
        return str(error)


# What the 7.0 export says that the 6.0 export cannot: disable lost items
# after a day, keep the total and the status only when they change, and
# write the list's column name across. The rest must come to the same on
# 7.0; the column of the item history widget that 7.0 makes of 6.0's plain
# text is numbered as it likes.
def without_7_0_additions(text):
    text = re.sub(r"columns\.\d+\.", "columns.N.", text)
    text = text.replace("                    - type: INTEGER\n                      name: show_column_header\n"
                        "                      value: '1'\n", "")
    text = text.replace("          enabled_lifetime_type: DISABLE_AFTER\n          enabled_lifetime: 1d\n",
                        "          enabled_lifetime_type: DISABLE_NEVER\n")
    return re.sub(r"\n {16}- type: DISCARD_UNCHANGED_HEARTBEAT\n {18}parameters:\n {20}- '?1h'?(?=\n)", "", text)


def scenario(stack, api, reports, template_source, older_source):
    # 1. The template as shipped for the version (on 7.0, its 6.0 export first).
    newer = zabbix_stack.since(stack.version, "7.0")
    if newer:
        imported = import_template(api, stack.version, older_source)
        check("7.0 imports the 6.0 export unmodified", imported is True, imported)
        if imported is not True:
            return
        template = api.call("template.get", {"filter": {"host": TEMPLATE_NAME}, "output": ["templateid"]})
        rule = api.call("discoveryrule.get", {"templateids": template[0]["templateid"], "output": "extend"})[0]
        # A 6.0 export cannot say when lost items are disabled.
        check("from the 6.0 export, 7.0 deletes lost items after the lifetime (0) and never disables them (1)",
              (rule["lifetime"], rule["lifetime_type"], rule["enabled_lifetime_type"]) == ("30d", "0", "1"),
              {k: rule.get(k) for k in ("lifetime", "lifetime_type", "enabled_lifetime", "enabled_lifetime_type")})
        from_older = exported(api, template[0]["templateid"])
    imported = import_template(api, stack.version, template_source)
    check("the template imports unmodified" + (" over it (the same UUIDs)" if newer else ""), imported is True,
          imported)
    if imported is not True:
        return
    template = api.call("template.get", {"filter": {"host": TEMPLATE_NAME}, "output": ["templateid"]})
    check("one template", len(template) == 1, template)
    templateid = template[0]["templateid"]
    if newer:
        from_newer = exported(api, templateid)
        older = re.sub(r"columns\.\d+\.", "columns.N.", from_older)
        differ = list(difflib.unified_diff(older.splitlines(), without_7_0_additions(from_newer).splitlines(),
                                           lineterm="", n=0))
        check("and comes to what 7.0 makes of the 6.0 export, but for disabling lost items and the heartbeat "
              "of the total and the status", not differ and from_newer != from_older, "\n".join(differ[:40]))
    dashboards = api.call("templatedashboard.get", {"templateids": templateid, "output": ["name"],
                                                    "selectPages": "extend"})
    widgets = [w["type"] for d in dashboards for p in d["pages"] for w in p["widgets"]]
    # 7.0 has an item history widget in place of 6.0's plain text one.
    text_widget = "itemhistory" if newer else "plaintext"
    check("the template dashboard shows the tablespaces closest to full, then the two graph prototypes",
          [d["name"] for d in dashboards] == ["Oracle tablespaces"] and
          widgets == [text_widget, "graphprototype", "graphprototype"], (dashboards, widgets))
    rule = api.call("discoveryrule.get", {"templateids": templateid, "output": "extend"})[0]
    if newer:
        check("7.0 disables lost items after a day (0, 1d) and deletes them after 30 days (0)",
              (rule["lifetime"], rule["lifetime_type"], rule["enabled_lifetime_type"], rule["enabled_lifetime"])
              == ("30d", "0", "0", "1d"),
              {k: rule.get(k) for k in ("lifetime", "lifetime_type", "enabled_lifetime", "enabled_lifetime_type")})
    else:
        check("the discovery keeps lost items for 30 days", rule["lifetime"] == "30d", rule["lifetime"])

    # 2. A host for the agent, linked to the template.
    hostid = zabbix_stack.create_host(stack, api, HOST, templateid, HOST_MACROS)
    host = Host(stack, api, hostid)

    # 3. Discovery, with the filter macros and the fixed filter.
    rule = api.call("discoveryrule.get", {"hostids": hostid, "output": ["itemid"],
                                          "filter": {"key_": "oracle.tablespace.discovery"}})[0]["itemid"]

    def discovered():
        names = sorted({key_parameters(item["key_"])[0]
                        for item in host.items() if item["key_"].startswith("oracle.tablespace.detail[")})
        return True if names == DISCOVERED else names
    deadline = time.monotonic() + 60
    while discovered() is not True and time.monotonic() < deadline:
        api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
        time.sleep(3)
    check("discovery creates the items of every tablespace the filters let through (not TEMP or scratch), "
          "names with $ # ' \" \\ : blanks and non-ASCII text among them", discovered() is True, discovered())
    prototypes = api.call("itemprototype.get", {"discoveryids": rule, "output": ["key_"]})
    per_tablespace = len(prototypes)
    check("seven item prototypes: five figures, the limit that binds the total and the forecast's hourly one", per_tablespace == 7, prototypes)
    wanted = sorted(f"Tablespace {n}: {what}" for n in DISCOVERED for what in ("space", "free, in %"))

    def graphs():
        names = sorted(g["name"] for g in api.call("graph.get", {"hostids": hostid, "output": ["name"]}))
        return True if names == wanted else names
    # The graphs come from the same discovery run as the items, written a
    # moment after them.
    host.await_state("two graphs for every discovered tablespace", [], graphs, timeout=30)
    # Zabbix 6.0 refuses a quoted user macro context that ends with a
    # backslash, so a name that ends with one gets no free-space triggers there:
    # its items and its status trigger are made, and the rule says why the
    # others are not. 7.0 writes such a context unquoted, and makes them all.
    # The rule's error is written at the end of its run.
    refused = 'Cannot create trigger: failed to expand LLD macros in  expression: ' \
              'quoted context "ENDS\\" cannot end with \'\\\' character.'
    unquoted = zabbix_stack.since(stack.version, "7.0")
    wanted_triggers, wanted_error = (0, []) if unquoted else (3, [refused] * 3)
    wanted_error = sorted(wanted_error + [f'Cannot create item: item with the same key "{key}" already exists.' for key in (
        "oracle.tablespace.detail[{#TABLESPACE}]", "oracle.tablespace.limit[{#TABLESPACE}]",
        "oracle.tablespace.used.hourly[{#TABLESPACE}]",
        *(f"oracle.tablespace.usage[{{#TABLESPACE}},{metric}]" for metric in ("free", "pctfree", "total", "used")))])

    def made():
        triggers = [t for t in api.call("trigger.get", {"hostids": hostid, "output": ["description"],
                                                        "filter": {"flags": 4}})
                    if t["description"].startswith("Tablespace ")]
        lines = sorted(line for line in api.call("discoveryrule.get", {"itemids": rule, "output": ["error"]})[0]["error"]
                       .splitlines() if line)
        wanted = 3 * len(DISCOVERED) + len(FORECAST) - wanted_triggers
        return True if (len(triggers), lines) == (wanted, wanted_error) else (len(triggers), lines)
    host.await_state("four triggers for every discovered tablespace, three for the undo one (no forecast); on 6.0, "
                     "the status trigger alone for a name that ends with a backslash; the rule's errors say why, and "
                     "why the tablespace named {#TABLESPACE} is not discovered", [], made, timeout=30)
    hourly = sorted(key_parameters(i["key_"])[0] for i in host.items()
                    if i["key_"].startswith("oracle.tablespace.used.hourly["))
    forecasts = sorted(t["description"] for t in api.call("trigger.get", {
        "hostids": hostid, "output": ["description"], "filter": {"flags": 4}}) if "predicted" in t["description"])
    check("the forecast's hourly figure and trigger for every tablespace but the undo one, which the discovery "
          "leaves out", hourly == sorted(FORECAST) and forecasts == sorted(
              f"Tablespace {n}: predicted to run out of space" for n in FORECAST if unquoted or n != "ENDS\\"),
          (hourly, forecasts))

    state_report = "oracle.database.states"

    def databases_discovered():
        found = sorted(tuple(key_parameters(i["key_"])) for i in host.items()
                       if i["key_"].startswith(("oracle.database.state[", "oracle.container.state[")))
        wanted = sorted((d,) if not c else (d, c) for d, c in reports.databases)
        return True if found == wanted else found
    host.await_state("the state report's databases and containers are discovered", [state_report],
                     databases_discovered)

    # 4. Every value equals the program's output.
    stack.reload_configuration()
    keys = [item["key_"] for item in host.items()]
    # The snapshot masters and the others kept nowhere show no value.
    stored = [key for key in keys if not key.startswith("oracle.tablespace.snapshot[") and key not in KEPT_NOWHERE]
    host.await_state("every item but the snapshot masters has a value", keys, lambda: all(
        item["lastclock"] != "0" for item in host.items() if item["key_"] in stored) or
        [i["key_"] for i in host.items() if i["lastclock"] == "0" and i["key_"] in stored], timeout=90)
    mismatches = []
    for item in host.items():
        key = item["key_"]
        if key.startswith("oracle.tablespace.usage["):
            name, metric = key_parameters(key)
            expected = zabbix_stack.program_output(stack.bin, "storeusage", name, metric)
        elif key.startswith("oracle.tablespace.detail["):
            expected = zabbix_stack.program_output(stack.bin, "storedetail", key_parameters(key)[0])
        elif key == "oracle.tablespace.discovery.length":  # the length of storelist's answer, reckoned
            expected = str(len(zabbix_stack.program_output(stack.bin, "storelist").encode("utf-8")))
        elif key.startswith("oracle.tablespace.limit["):
            expected = ""  # a usage report without the LIMIT column (the job's before it): not known
        elif key.startswith("oracle.report.cell[") or key == "oracle.database.states.failure":
            expected = ""  # the read-failure items hold nothing while the reports read
        else:
            continue
        if not zabbix_stack.same_value(item, expected):
            mismatches.append((key, item["lastvalue"], expected))
    compared = [i for i in host.items() if i["key_"].startswith(("oracle.tablespace.usage[", "oracle.tablespace.detail["))]
    check(f"each of {len(compared)} values of the tablespaces equals the program's output",
          not mismatches and len(compared) == (len(report_columns.figures(reports.built)) + 1) * len(DISCOVERED),
          mismatches)
    check("the names that need quoting in keys: " + ", ".join(repr(n) for n in SPECIAL),
          all(any(key_parameters(i["key_"])[0] == n for i in compared) for n in SPECIAL))
    check("the directory owner item reads the owner", host.item("vfs.file.owner[/tmp/oracle]")["lastvalue"] == "root")
    fullest = "\n".join(f"{float(pct):.2f} % free: {name}" for pct, name in
                        sorted((float(f[3]), n) for n, f in USAGE.items())[:20])
    check("the dashboard's list of the tablespaces closest to full: every tablespace of the report, lowest first",
          host.item("oracle.tablespace.fullest")["lastvalue"] == fullest, host.item("oracle.tablespace.fullest"))

    # A discovery longer than the agent takes from a command raises its own
    # problem (here a limit of 100 bytes stands for the agent's 512 KB).
    limit = api.call("usermacro.create", {"hostid": hostid, "macro": "{$ORACLE.AGENT.OUTPUT.MAX}",
                                          "value": "100"})["hostmacroids"][0]
    stack.reload_configuration()
    over = "Oracle tablespace discovery: more than 100 bytes, which the agent refuses"
    host.await_state("a discovery over the agent's limit opens its problem", ["oracle.tablespace.snapshot[pctfree]"],
                     has_problem(host, over))
    api.call("usermacro.delete", [limit])
    stack.reload_configuration()
    host.await_state("and it resolves under the limit", ["oracle.tablespace.snapshot[pctfree]"],
                     no_problem(host, over))

    # 5. The problems the fixture must raise, and none else.
    expected = sorted([
        "Oracle report directory /tmp/oracle is owned by root, not oracle",
        "Tablespace DATA: less than 60% and 1G free",
        "Tablespace DATA: status is OFFLINE",
        "Tablespace SYSTEM: less than 10% and 1G free",
        "Tablespace USERS: less than 20% and 1G free",
    ])
    host.await_state("the fixture raises exactly the expected problems (high below 10 %, warning below 20 %, "
                     "a context macro's 60 % for DATA, OFFLINE but not an expected OFFLINE, the owner)",
                     [], lambda: True if host.problems() == expected else host.problems(), timeout=30)

    # 6. Each problem resolves when its cause goes.
    api.call("usermacro.create", {"hostid": hostid, "macro": "{$ORACLE.DATA.OWNER}", "value": "root"})
    stack.reload_configuration()
    host.await_state("the owner problem resolves when the owner is the expected user",
                     ["vfs.file.owner[/tmp/oracle]"],
                     no_problem(host, "Oracle report directory /tmp/oracle is owned by root, not oracle"))

    reports.status["DATA"] = "ONLINE"
    reports.write()
    host.await_state("the status problem resolves when the tablespace is ONLINE",
                     ["oracle.tablespace.detail[DATA]"], no_problem(host, "Tablespace DATA: status is OFFLINE"))
    # A name written like a user macro: its items hold its values (above),
    # but Zabbix resolves the macro in the problem's name, as in any name.
    named = "{$ORACLE.TABLESPACE.PFREE.WARN}"
    shown = "Tablespace 20: status is OFFLINE"
    reports.status[named] = "OFFLINE"
    reports.write()
    host.await_state("a tablespace named like a user macro opens its problem, named with the macro's value",
                     [f"oracle.tablespace.detail[{named}]"], has_problem(host, shown))
    reports.status[named] = "ONLINE"
    reports.write()
    host.await_state("and it resolves", [f"oracle.tablespace.detail[{named}]"], no_problem(host, shown))
    reports.status["GROWING"] = "RECOVER"
    reports.write()
    host.await_state("a state not expected opens a status problem", ["oracle.tablespace.detail[GROWING]"],
                     has_problem(host, "Tablespace GROWING: status is RECOVER"))
    reports.status["GROWING"] = "ONLINE"
    reports.write()
    host.await_state("and it resolves", ["oracle.tablespace.detail[GROWING]"],
                     no_problem(host, "Tablespace GROWING: status is RECOVER"))

    reports.set_pctfree("SYSTEM", "15.00")
    host.await_state("the high problem resolves above 10 %, and the warning it held back opens",
                     ["oracle.tablespace.usage[SYSTEM,pctfree]"], lambda: True if (
                         "Tablespace SYSTEM: less than 10% and 1G free" not in host.problems() and
                         "Tablespace SYSTEM: less than 20% and 1G free" in host.problems()) else host.problems())
    # Hysteresis: a free-space problem resolves 2 points ({$ORACLE.TABLESPACE.PFREE.MARGIN})
    # above its threshold, not at it.
    for pct in ("20.00", "21.99"):
        since = zabbix_stack.stamp()
        reports.set_pctfree("USERS", pct)
        host.collect("oracle.tablespace.usage[USERS,pctfree]", since)
    time.sleep(2)
    check("a value at its threshold and one just under the margin above it do not resolve the warning",
          "Tablespace USERS: less than 20% and 1G free" in host.problems(), host.problems())
    reports.set_pctfree("SYSTEM", "30.00")
    reports.set_pctfree("USERS", "22.00")
    reports.set_pctfree("DATA", "62.00")
    host.await_state("the warnings resolve at their thresholds plus the margin",
                     ["oracle.tablespace.usage[SYSTEM,pctfree]", "oracle.tablespace.usage[USERS,pctfree]",
                      "oracle.tablespace.usage[DATA,pctfree]"],
                     lambda: True if not any("free" in p for p in host.problems()) else host.problems())

    # 7. Stale reports: both, older than the last read of a database (the
    # state report's, which is now).
    clocks = ["oracle.database.states", "vfs.file.time[/tmp/oracle/storeusage.csv,modify]",
              "vfs.file.time[/tmp/oracle/tablespace_info.csv,modify]"]
    old = time.time() - 3 * 3600
    for report in ("storeusage.csv", "tablespace_info.csv"):
        os.utime(os.path.join(reports.directory, report), (old, old))
    stale = ["Oracle info report more than 30m older than the last read of a database",
             "Oracle usage report more than 30m older than the last read of a database"]
    host.await_state("reports 30m older than the last read of a database open a stale-report problem each", clocks,
                     lambda: True if sorted(p for p in host.problems() if "older than" in p) == stale
                     else host.problems())
    reports.write()
    host.await_state("rewritten reports resolve them", clocks,
                     lambda: True if not any("older than" in p for p in host.problems()) else host.problems())

    # 8. The forecast: a line through the hourly used figure (sampled every
    # 2 s here) against the total; quiet without enough hourly values, above
    # its free level and for undo (which the discovery leaves without one);
    # opened by a steady fall below the level, resolved by space added.
    forecast = "Tablespace GROWING: less than 50% free and predicted to run out of space within 14d"

    def predicted():
        return sorted(p for p in host.problems() if "predicted" in p)

    def series(falls):
        """Reports the free percentages of several tablespaces in step, each step's used figure (its total
        kept, or given) collected and sampled by the hourly figure where the tablespace has one."""
        for step in zip(*falls.values()):
            since = zabbix_stack.stamp()
            for name, figure in zip(falls, step):
                pct, total = figure if isinstance(figure, tuple) else (figure, reports.usage[name][2])
                used = round(total * (100 - float(pct)) / 100)
                reports.usage[name] = (used, total - used, total, pct)
            reports.write()
            keys = [f"oracle.tablespace.usage[{n},{m}]" for n in falls for m in ("used", "total", "pctfree")]
            sampled = [(f"oracle.tablespace.used.hourly[{n}]", reports.usage[n][0]) for n in falls if n in FORECAST]

            def collected():
                items = {i["key_"]: i for i in host.items()}
                late = [k for k in keys if (int(items[k]["lastclock"]), int(items[k]["lastns"])) <= since and
                        not kept_on_change(stack.version, k)]
                late += [k for k, used in sampled if float(items[k]["lastvalue"] or -1) != used]
                return True if not late else late
            host.await_state(f"{', '.join(falls)} at {', '.join(map(str, step))}: collected and sampled", keys,
                             collected, timeout=30)
    few = api.call("usermacro.create", {"hostid": hostid, "macro": "{$ORACLE.TABLESPACE.FORECAST.MIN_HOURS}",
                                        "value": "100000"})["hostmacroids"][0]
    stack.reload_configuration()
    time.sleep(3)
    series({"GROWING": ["45.00", "40.00"], "UNDOTBS1": ["45.00", "40.00"], "ARCHIVE": ["99.00", "95.00"]})
    time.sleep(3)
    check("a fall without the hourly values the forecast needs raises nothing", predicted() == [], host.problems())
    api.call("usermacro.update", {"hostmacroid": few, "value": "3"})
    stack.reload_configuration()
    time.sleep(3)
    series({"GROWING": ["35.00"], "UNDOTBS1": ["35.00"], "ARCHIVE": ["95.00"]})
    host.await_state("a steady fall below 50 % free opens the forecast problem", [], has_problem(host, forecast),
                     timeout=20)
    check("but not for an undo tablespace, nor for a drop while 95 % free", predicted() == [forecast],
          host.problems())
    check("the forecast comes before the free-space problems",
          not any("GROWING: less than" in p and "predicted" not in p for p in host.problems()), host.problems())
    # A data file added: the total grows twentyfold at the next report.
    series({"GROWING": [("96.75", 20 * USAGE["GROWING"][2])]})
    host.await_state("space added resolves the forecast problem at the next report", [], no_problem(host, forecast),
                     timeout=20)
    api.call("usermacro.delete", [few])
    for name in ("GROWING", "UNDOTBS1", "ARCHIVE"):
        reports.usage[name] = USAGE[name]
    reports.write()
    stack.reload_configuration()

    # 9. Report failures: a problem that shows the failure line, resolved when the report reads again.
    usage = os.path.join(reports.directory, "storeusage.csv")
    usage_check, info_check = "oracle.report.cell[storeusage]", "oracle.report.cell[tablespace_info]"
    os.rename(usage, usage + ".away")
    line = zabbix_stack.program_output(stack.bin, "reportcell", "storeusage")
    check("reportcell's line for the missing report",
          line == "Open csv files error: open /tmp/oracle/storeusage.csv: no such file or directory", line)
    host.await_state("a missing usage report opens a problem with its line", [usage_check],
                     has_problem(host, f"Oracle usage report cannot be read: {line}"))
    figure = "oracle.tablespace.usage[USERS,used]"
    line = zabbix_stack.program_output(stack.bin, "storeusage", "USERS", "used")
    host.await_state("and makes the figures unsupported with their line in the error", [figure],
                     lambda: True if (host.item(figure)["state"] == "1" and line in host.item(figure)["error"])
                     else host.item(figure)["error"])
    print(f"     as the {stack.version} frontend shows it: {host.item(figure)['error']!r}")
    os.rename(usage + ".away", usage)
    host.await_state("it resolves when the report is back", [usage_check, figure],
                     lambda: True if not any("cannot be read" in p for p in host.problems()) and
                     host.item(figure)["state"] == "0" else (host.problems(), host.item(figure)["error"]))
    total = "oracle.tablespace.usage[USERS,total]"
    host.await_state("the total, unchanged, is supported again at once", [total],
                     lambda: True if host.item(total)["state"] == "0" and zabbix_stack.same_value(
                         host.item(total), zabbix_stack.program_output(stack.bin, "storeusage", "USERS", "total"))
                     else host.item(total))

    # A failure line with a quote: the item's error shows it as the program wrote it, not as JSON text.
    reports.put("storeusage.csv", report_columns.heading(reports.built, "usage") +
                'USERS   ,1,2,3,4.00\nBAD"NAME,1,2,3,4.00\n')
    line = zabbix_stack.program_output(stack.bin, "storeusage", "USERS", "used")
    check("the program's line has a quote", '"' in line, line)
    host.await_state("a report's failure line with a quote is the figures' error, exactly as the program wrote it",
                     [figure], lambda: True if host.item(figure)["state"] == "1" and
                     host.item(figure)["error"].rstrip("\n").endswith(line)
                     else host.item(figure)["error"])
    print(f"     as the {stack.version} frontend shows it: {host.item(figure)['error']!r}")
    reports.write()
    host.await_state("and the figures come again", [usage_check, figure],
                     lambda: True if not any("cannot be read" in p for p in host.problems()) and
                     host.item(figure)["state"] == "0" else (host.problems(), host.item(figure)["error"]))

    reports.put("tablespace_info.csv", report_columns.heading(reports.built, "info") + "PERMANENT,SYSTEM\n")
    line = zabbix_stack.program_output(stack.bin, "reportcell", "tablespace_info")
    host.await_state("a malformed info report opens a problem with its line", [info_check],
                     has_problem(host, f"Oracle info report cannot be read: {line}"))
    status = "oracle.tablespace.detail[USERS]"
    line = zabbix_stack.program_output(stack.bin, "storedetail", "USERS")
    host.await_state("and makes the statuses unsupported with its line in the error", [status],
                     lambda: True if host.item(status)["state"] == "1" and line in host.item(status)["error"]
                     else host.item(status)["error"])
    since = zabbix_stack.stamp()
    host.await_state("while the figures still come", [figure], lambda: True if (
        host.item(figure)["state"] == "0" and
        (int(host.item(figure)["lastclock"]), int(host.item(figure)["lastns"])) > since)
        else (host.item(figure)["state"], host.item(figure)["error"]))
    reports.write()
    host.await_state("it resolves when the report reads again", [info_check],
                     lambda: True if not any("cannot be read" in p for p in host.problems()) else host.problems())
    # The status comes back with the value it had before the failure: a
    # step that discards unchanged values must not keep it unsupported.
    host.await_state("the status, unchanged, is supported again at once", [status],
                     lambda: True if (host.item(status)["state"], host.item(status)["lastvalue"]) ==
                     ("0", zabbix_stack.program_output(stack.bin, "storedetail", "USERS")) else host.item(status))

    for program in ("reportcell", "storesnapshot"):
        os.rename(os.path.join(stack.bin, program), os.path.join(stack.bin, program + ".away"))
    host.await_state("missing programs open a problem with what the shell said", [usage_check],
                     lambda: True if any(p.startswith("Oracle usage report cannot be read: sh: ") and
                                         "reportcell: not found" in p for p in host.problems())
                     else host.problems())
    host.await_state("and make the figures unsupported, not a value", [figure],
                     lambda: True if host.item(figure)["state"] == "1" and
                     host.item(figure)["error"].startswith("No value for tablespace USERS: ")
                     else host.item(figure)["error"])
    for program in ("reportcell", "storesnapshot"):
        os.rename(os.path.join(stack.bin, program + ".away"), os.path.join(stack.bin, program))
    # Both reports' checks may have run while the programs were gone.
    host.await_state("programs back: the problem resolves", [usage_check, info_check, figure],
                     lambda: True if not any("cannot be read" in p for p in host.problems()) and
                     host.item(figure)["state"] == "0" else host.problems())

    # 10. A tablespace that leaves the report: its items fail, naming it.
    name = "DONNÉES ÉTÉ 日本"
    gone = next(i["key_"] for i in host.items() if i["key_"].startswith("oracle.tablespace.usage[") and
                key_parameters(i["key_"]) == [name, "used"])
    figures = reports.usage.pop(name)
    reports.write()
    host.await_state("a tablespace that left the report makes its items unsupported", [gone],
                     lambda: True if host.item(gone)["state"] == "1" and
                     host.item(gone)["error"] == f"No value for tablespace {name}: it is not in "
                     "/tmp/oracle/storeusage.csv, or storesnapshot did not answer"
                     else host.item(gone)["error"])
    # Discovery then counts it lost: deleted after the lifetime, on 7.0
    # disabled after a day first.
    rule = api.call("discoveryrule.get", {"hostids": hostid, "output": ["itemid"],
                                          "filter": {"key_": "oracle.tablespace.discovery"}})[0]["itemid"]
    fields = ["ts_delete", "lastcheck"] + (["ts_disable", "status"] if newer else [])

    def lost():
        return api.call("item.get", {"hostids": hostid, "filter": {"key_": gone}, "output": ["status"],
                                     "selectItemDiscovery": fields})[0]
    deadline = time.monotonic() + 60
    while lost()["itemDiscovery"]["ts_delete"] == "0" and time.monotonic() < deadline:
        api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
        time.sleep(3)
    found = lost()
    timers = found["itemDiscovery"]
    lastcheck = int(timers["lastcheck"])
    day = 24 * 3600
    check("discovery counts its items lost: deleted 30 days after the last discovery that saw them" +
          (", disabled a day after, enabled till then" if newer else ""),
          abs(int(timers["ts_delete"]) - lastcheck - 30 * day) <= 3600 and found["status"] == "0" and
          (not newer or (abs(int(timers["ts_disable"]) - lastcheck - day) <= 3600 and timers["status"] == "1")),
          found)
    reports.usage[name] = figures
    reports.write()
    host.await_state("and supported again when it is back", [gone],
                     lambda: True if host.item(gone)["state"] == "0" else host.item(gone)["error"])
    api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
    host.await_state("and no longer lost after the next discovery", [],
                     lambda: True if lost()["itemDiscovery"]["ts_delete"] == "0" else lost(), timeout=30)

    databases(stack, api, reports, host)
    topologies(stack, api, reports, host)
    silence(stack, api, reports, host)
    check("no problem is left open", host.problems() == [], host.problems())


def databases(stack, api, reports, host):
    """11. The state report: a database failing once (nothing), twice in a
    row (average) and for longer than its macro (high, in the average one's
    place), and back; containers mounted or restricted and back."""
    started = time.monotonic()
    state_report = ["oracle.database.states"]
    failed = ("Oracle database SALES: cannot be read (failed twice in a row, or once for a reason ORA-01033 names, "
              "or not read for more than 1h)")
    reason = "ORA-01034: ORACLE not available"
    reports.databases[("SALES", "")] = ("FAILED", 300, reason)
    reports.write_databases()
    state = "oracle.database.state[SALES]"
    host.await_state("a database whose run failed is FAILED", [*state_report, state],
                     lambda: True if host.item(state)["lastvalue"] == "FAILED" else host.item(state))
    since = zabbix_stack.stamp()
    host.collect(state, since)
    check("one failed run, read again and again, opens nothing", not any(
        p.startswith("Oracle database") for p in host.problems()), host.problems())
    time.sleep(1.1)  # the next run starts in another second
    reports.write_databases()
    host.await_state("a second failed run in a row opens the average problem", state_report, has_problem(host, failed))
    check("its reason is the operational data's item, as the job wrote it",
          host.item("oracle.database.reason[SALES]")["lastvalue"] == reason, host.item("oracle.database.reason[SALES]"))
    macro = api.call("usermacro.create", {"hostid": host.hostid,
                                          "macro": '{$ORACLE.DATABASE.READ.AGE.MAX.HIGH:"SALES"}',
                                          "value": "10m"})["hostmacroids"][0]
    stack.reload_configuration()
    reports.databases[("SALES", "")] = ("FAILED", 900, reason)
    reports.write_databases()
    long_ago = "Oracle database SALES: not read for more than 10m"
    host.await_state("not read for longer than its macro (with context), on the agent's clock: the high problem "
                     "in the average one's place", [*state_report, "system.localtime"],
                     lambda: True if sorted(p for p in host.problems() if p.startswith("Oracle database")) ==
                     [long_ago] else host.problems())
    check("no other database's problem: a skipped standby long unread raises none",
          sorted(p for p in host.problems() if p.startswith("Oracle database")) == [long_ago], host.problems())
    # Taken out of the job: its records leave the state report, and its
    # problem resolves at once (before the discovery's lifetime).
    sales = {key: value for key, value in reports.databases.items() if key[0] == "SALES"}
    for key in sales:
        del reports.databases[key]
    reports.write_databases()
    host.await_state("a database taken out of the job: its problem resolves", state_report,
                     no_problem(host, long_ago))
    reports.databases.update(sales)
    reports.databases[("SALES", "")] = ("OK", 0, "")
    reports.write_databases()
    host.await_state("both resolve when the job reads it again", state_report,
                     lambda: True if not any(p.startswith("Oracle database") for p in host.problems())
                     else host.problems())
    api.call("usermacro.delete", [macro])

    reports.databases[("ORCL", "PDB1")] = ("MOUNTED", 300, "PDB1 is MOUNTED on ORCL1")
    reports.databases[("SALES", "PDB3")] = ("READ WRITE RESTRICTED", 300, "PDB3 is open RESTRICTED on SALES1")
    reports.write_databases()
    opened = ["Oracle container ORCL:PDB1 is MOUNTED (expected: ^READ WRITE$)",
              "Oracle container SALES:PDB3 is READ WRITE RESTRICTED (expected: ^READ WRITE$)"]
    host.await_state("containers mounted or restricted open a problem each (not one meant to be mounted)",
                     state_report, lambda: True if sorted(p for p in host.problems() if p.startswith("Oracle container"))
                     == opened else host.problems())
    reports.databases[("ORCL", "PDB1")] = ("READ WRITE", 0, "")
    reports.databases[("SALES", "PDB3")] = ("READ WRITE", 0, "")
    reports.write_databases()
    host.await_state("and resolve when they are open read write", state_report,
                     lambda: True if not any(p.startswith("Oracle container") for p in host.problems())
                     else host.problems())

    # A state report that does not parse: its own problem with storestates's
    # line; the databases stay discovered, and it resolves when it reads.
    reports.put("databases.csv", "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON\n\"ORCL\",\"\"\n")
    corrupt = "Oracle state report cannot be read: Error: line 2, column 0: wrong number of fields in line"
    host.await_state("a corrupt state report opens its problem with the program's line", state_report,
                     has_problem(host, corrupt))
    orcl = host.item("oracle.database.state[ORCL]")
    check("and loses no database (the discovery refuses the failed report): their states say REMOVED, which "
          "raises nothing", orcl["lastvalue"] == "REMOVED" and
          not any(p.startswith(("Oracle database", "Oracle container")) for p in host.problems()),
          (orcl, host.problems()))
    reports.write_databases()
    host.await_state("it resolves when the state report reads again", state_report, no_problem(host, corrupt))

    # The report job itself, with the stand-in SQL*Plus: SALES down among
    # two, in two runs.
    for run in range(2):
        if run_job(stack, "ORCL=noncdb SALES=down", "ORCL SALES") != 1:
            check("the report job runs with the stand-in SQL*Plus and fails on SALES", False)
            return
        if run == 0:
            host.await_state("the report job with SALES down: FAILED", [*state_report, state],
                             lambda: True if host.item(state)["lastvalue"] == "FAILED" else host.item(state))
            time.sleep(1.1)
    host.await_state("the report job with SALES down in two runs: its state report opens the problem", state_report,
                     has_problem(host, failed))
    said = host.item("oracle.database.reason[SALES]")["lastvalue"]
    check("with the job's reason", "ORA-01034: ORACLE not available" in said, said)
    status = run_job(stack, "ORCL=noncdb SALES=noncdb", "ORCL SALES")
    check("the job reads both again", status == 0, status)
    host.await_state("and it resolves", state_report, no_problem(host, failed))
    reports.write()
    reports.write_databases()
    host.await_state("the fixture's state report back: no database or container problem", state_report,
                     lambda: True if not any(p.startswith(("Oracle database", "Oracle container"))
                                             for p in host.problems()) and
                     host.item("oracle.container.state[ORCL,PDB1]")["state"] == "0" else host.problems())
    print(f"     the databases and containers in {time.monotonic() - started:.0f} s", flush=True)


def topologies(stack, api, reports, host):
    """11b. Data Guard and RAC, from the state report as the job writes it
    there: a standby skipped for long (a warning, muted by its macro's
    context); a host whose databases are all standbys, without usage or info
    report (none of their problems); a PDB closed on one instance of a RAC
    while open on another (a warning, muted per PDB and instance), one closed
    on every instance (its container problem alone, and only where this node
    reports it); then 300 pluggable databases failed with long reasons, a
    state report of over 64 KB: all discovered, a problem each."""
    started = time.monotonic()
    state_report = ["oracle.database.states"]
    saved = dict(reports.databases)

    def of(prefix):
        return sorted(p for p in host.problems() if p.startswith(prefix))

    # A standby skipped for long: its SINCE_STATE past {$ORACLE.DATABASE.SKIPPED.MAX}.
    reports.later[("STBY", "")] = {"SINCE_STATE": 8 * 86400}
    reports.write_databases()
    skipped = "Oracle database STBY: skipped as a standby for more than 7d"
    host.await_state("a standby skipped for longer than its limit opens a warning", state_report,
                     lambda: True if of("Oracle database") == [skipped] else host.problems())
    macro = api.call("usermacro.create", {"hostid": host.hostid, "macro": '{$ORACLE.DATABASE.SKIPPED.MAX:"STBY"}',
                                          "value": "3650d"})["hostmacroids"][0]
    stack.reload_configuration()
    host.await_state("and the macro's context for a standby by design mutes it", state_report,
                     no_problem(host, skipped))

    # A host whose databases are all standbys: its state published, no usage
    # or info report, and none of their problems.
    reports.databases = {("ORCL", ""): ("SKIPPED", 0, "a physical standby (MOUNTED): not reported"),
                         ("STBY", ""): ("SKIPPED", 0, "a physical standby (MOUNTED): not reported")}
    reports.write_databases()
    host.await_state("every database a standby: none read into the reports here", state_report,
                     lambda: True if host.item("oracle.database.reported")["lastvalue"] == "0" else
                     host.item("oracle.database.reported"))
    gone = [os.path.join(reports.directory, name) for name in ("storeusage.csv", "tablespace_info.csv")]
    for path in gone:
        os.rename(path, path + ".away")
    since = zabbix_stack.stamp()
    cells = ["oracle.report.cell[storeusage]", "oracle.report.cell[tablespace_info]"]
    for key in cells:
        host.collect(key, since)
    time.sleep(3)
    check("a standby-only host without usage and info reports: no read or stale problem, no problem at all",
          host.problems() == [], host.problems())
    check("and its databases published SKIPPED",
          host.item("oracle.database.state[ORCL]")["lastvalue"] == "SKIPPED", host.item("oracle.database.state[ORCL]"))
    for path in gone:
        os.rename(path + ".away", path)
    reports.databases = dict(saved)
    reports.later.clear()
    reports.write_databases()
    reports.write()
    host.await_state("the primaries back: nothing open", state_report + cells,
                     lambda: True if host.problems() == [] and
                     host.item("oracle.database.reported")["lastvalue"] == "2" else host.problems())
    api.call("usermacro.delete", [macro])

    # RAC, as the node of SALES1 and ORCL1 writes it: ORCL's PDB1 open on
    # ORCL1, MOUNTED on ORCL2; SALES's PDB3 MOUNTED on both, this node reporting it.
    reports.databases[("SALES", "PDB3")] = ("MOUNTED", 300, "PDB3 is MOUNTED on every instance; its tablespaces are "
                                            "not in the reports")
    reports.later[("ORCL", "PDB1")] = {"MODES": "ORCL1=READ WRITE ORCL2=MOUNTED"}
    reports.later[("SALES", "PDB3")] = {"MODES": "SALES1=MOUNTED SALES2=MOUNTED"}
    reports.write_databases()
    one = "Oracle container ORCL:PDB1 is MOUNTED on ORCL2, open read write elsewhere (expected: ^READ WRITE$)"
    everywhere = "Oracle container SALES:PDB3 is MOUNTED (expected: ^READ WRITE$)"
    host.await_state("RAC: a PDB closed on one instance, open on another, a warning; one closed on every instance, "
                     "its container problem alone", state_report,
                     lambda: True if of("Oracle container") == sorted([one, everywhere]) else host.problems())
    macro = api.call("usermacro.create", {"hostid": host.hostid,
                                          "macro": '{$ORACLE.CONTAINER.INSTANCE.STATE.OK:"PDB1:ORCL2"}',
                                          "value": "^(READ WRITE|MOUNTED)$"})["hostmacroids"][0]
    stack.reload_configuration()
    host.await_state("RAC: closed there by design, muted by the macro's context of the PDB and the instance",
                     state_report, lambda: True if of("Oracle container") == [everywhere] else host.problems())
    api.call("usermacro.delete", [macro])
    stack.reload_configuration()
    # The same as the other node writes it: another node reports both.
    reports.later[("ORCL", "PDB1")]["REPORTS"] = "NO"
    reports.later[("SALES", "PDB3")]["REPORTS"] = "NO"
    reports.write_databases()
    host.await_state("RAC: the same state as another node reports it: nothing on this host", state_report,
                     lambda: True if of("Oracle container") == [] else host.problems())
    reports.later.clear()
    reports.databases = dict(saved)
    reports.write_databases()

    # 300 pluggable databases failed, each with a reason of 200 characters.
    many = {("BIG", ""): ("OK", 0, "")}
    many.update({("BIG", f"PDB{n:03}"): ("FAILED", 300, f"PDB{n:03}: ORA-28365: wallet is not open " + "x" * 160)
                 for n in range(1, 301)})
    reports.databases.update(many)
    reports.write_databases()
    size = os.path.getsize(os.path.join(reports.directory, "databases.csv"))
    served = len(zabbix_stack.program_output(stack.bin, "storestates").encode("utf-8"))
    check(f"a state report of {size} bytes, {served} bytes of JSON: over 64 KB", served > 65536, served)
    host.await_state("its 300 failed containers discovered, a problem each", state_report,
                     lambda: True if len(of("Oracle container BIG:")) == 300 else len(of("Oracle container BIG:")),
                     timeout=180)
    for key in many:
        del reports.databases[key]
    reports.write_databases()
    host.await_state("and they resolve when the state report no longer has them", state_report,
                     lambda: True if of("Oracle container BIG:") == [] else len(of("Oracle container BIG:")),
                     timeout=120)
    print(f"     Data Guard and RAC in {time.monotonic() - started:.0f} s", flush=True)


def run_job(stack, scenario, sids):
    """The report job as built, its databases the stand-in SQL*Plus's (STANDIN_SCENARIO), writing
    /tmp/oracle here; its exit status."""
    job = os.path.join(stack.work, "job")
    environment = {"PATH": f"{job}/bin:{stack.bin}:/usr/bin:/bin", "ORACLE_SID": sids.split()[0],
                   "ORACLE_SIDS": sids, "ORACLE_REPORTS_SQL_DIR": f"{job}/sql",
                   "ORACLE_REPORTS_PROGRAM_DIR": f"{job}/lib",
                   "ORACLE_REPORTS_SETTINGS": f"{job}/settings", "ORATAB": f"{job}/oratab",
                   "STANDIN_SCENARIO": scenario}
    result = subprocess.run(["oracle-tablespace-reports"], env=environment, capture_output=True, timeout=300)
    print(f"     the report job ({scenario}): status {result.returncode}, "
          f"{result.stderr.decode(errors='replace').strip()[:160]!r}", flush=True)
    return result.returncode


# Short timers for the silence test: every check every few seconds, nodata after 30 s.
FAST = {"{$ORACLE.TABLESPACE.INTERVAL}": "5s", "{$ORACLE.NODATA.PERIOD}": "30s",
        '{$ORACLE.NODATA.PERIOD:"keys"}': "20s", '{$ORACLE.NODATA.PERIOD:"agent"}': "10s"}


def silence(stack, api, reports, host):
    """12. Items that stop coming: the snapshot, read-check and state report
    keys unknown to the agent (its configuration reloaded without them) and
    the reports gone make nodata() problems; all resolve when they come
    again."""
    started = time.monotonic()
    macros = api.call("usermacro.create", [{"hostid": host.hostid, "macro": m, "value": v}
                                           for m, v in FAST.items()])["hostmacroids"]
    stack.reload_configuration()
    time.sleep(4)
    # Every host-level item collected afresh, so that all run on the short
    # interval from here, as they run on one interval on a real host: the
    # roots' shorter periods then come first.
    watched = [i["key_"] for i in host.items() if i["flags"] == "0" and not
               i["key_"].startswith("oracle.tablespace.snapshot[") and i["key_"] not in KEPT_NOWHERE]
    fresh = time.time() + 1
    host.await_state("every host-level item collected at the short interval", watched, lambda: True if all(
        int(i["lastclock"]) >= fresh for i in host.items() if i["key_"] in watched) else
        [i["key_"] for i in host.items() if i["key_"] in watched and int(i["lastclock"]) < fresh], timeout=60)
    conf = os.path.join(stack.etc, "userparameter_oracle_tablespace.conf")
    keys_root = "Oracle databases: no state report for 20s"
    with open(conf, encoding="utf-8") as source:
        full = source.read()
    broken = "".join(line for line in full.splitlines(keepends=True)
                     if not line.startswith(("UserParameter=oracle.tablespace.snapshot", "UserParameter=oracle.report.cell",
                                             "UserParameter=oracle.database.states")))
    check("the agent configuration without the snapshot, read-check and state report keys", broken != full)
    zabbix_stack.write(conf, broken)
    stack.reload_userparameters()
    removed = time.monotonic()

    def nodata():
        return sorted(p for p in host.problems() if " for 30s" in p or " for 20s" in p or " for 10s" in p)
    # The state report's silence, with the shortest period but the agent's,
    # opens first, and the others that depend on it stay quiet.
    await_true(stack, "masters, read checks and the state report unsupported: one problem, the keys' root, within "
               "its period and the server's next look; the others' periods pass",
               lambda: True if nodata() == [keys_root] and time.monotonic() - removed > 45 else nodata(),
               timeout=150, pause=3)
    snapshot = host.item("oracle.tablespace.snapshot[used]")
    check("the masters are unsupported", snapshot["state"] == "1", snapshot)
    print(f"     as the {stack.version} frontend shows it: {snapshot['error']!r}")
    check("no other problem fires meanwhile", [p for p in host.problems() if p != keys_root] == [],
          host.problems())
    zabbix_stack.write(conf, full)
    stack.reload_userparameters()
    await_true(stack, "and it resolves when the values come again", lambda: True if nodata() == [] else nodata(),
               timeout=150, pause=3)
    gone = [os.path.join(reports.directory, name) for name in ("databases.csv", "storeusage.csv",
                                                                 "tablespace_info.csv")]
    for path in gone:
        os.rename(path, path + ".away")
    unread = ["Oracle info report cannot be read: Open csv files error: open /tmp/oracle/tablespace_info.csv: no "
              "such file or directory", "Oracle state report cannot be read: Error: open /tmp/oracle/databases.csv: "
              "no such file or directory", "Oracle usage report cannot be read: Open csv files error: open "
              "/tmp/oracle/storeusage.csv: no such file or directory"]
    moved = time.monotonic()
    await_true(stack, "the reports and the state report gone: a read problem each, and their modification times' "
               "silence, which depends on them, stays quiet past its period",
               lambda: True if host.problems() == unread and time.monotonic() - moved > 45 else host.problems(),
               timeout=150, pause=3)
    for path in gone:
        os.rename(path + ".away", path)
    reports.write()
    reports.write_databases()
    await_true(stack, "and they resolve when the files are back", lambda: True if host.problems() == [] else
               host.problems(), timeout=150, pause=3)
    api.call("usermacro.delete", macros)
    stack.reload_configuration()
    print(f"     nodata in {time.monotonic() - started:.0f} s", flush=True)


PROXIED_HOST = "oracle-db-by-proxy"


def through_proxy(stack, api, reports):
    """The monitored host's twin, with the same agent, monitored by a zabbix_proxy.

    Compared with the host monitored directly rather than with expected
    figures: the same items discovered, the same values, the same problems
    opening and resolving. Run after the scenario, whose end leaves no
    problem; the problems used here depend on the last report alone, so the
    direct host's longer history does not tell them apart."""
    direct = api.call("host.get", {"filter": {"host": HOST}, "output": ["hostid"],
                                   "selectMacros": ["macro", "value"],
                                   "selectParentTemplates": ["templateid"]})[0]
    group = api.call("hostgroup.get", {"filter": {"name": "Oracle databases"}, "output": ["groupid"]})[0]
    proxyid = stack.start_proxy(api, "oracle-proxy")
    hostid = api.call("host.create", {
        "host": PROXIED_HOST, "groups": [group],
        "templates": [{"templateid": t["templateid"]} for t in direct["parentTemplates"]],
        "interfaces": [{"type": 1, "main": 1, "useip": 1, "ip": "127.0.0.1", "dns": "",
                        "port": str(stack.ports["agent"])}],
        "macros": direct["macros"], **stack.monitored_by_proxy(proxyid)})["hostids"][0]
    stack.reload_configuration()
    hosts = {"direct": direct["hostid"], "proxied": hostid}
    started = time.monotonic()

    def items(which):
        """The host's items, less those its discovery has lost (the direct host's earlier scenarios' databases
        and containers, kept until their lifetime ends)."""
        return {item["key_"]: item for item in api.call("item.get", {
            "hostids": hosts[which], "output": ["itemid", "key_", "type", "lastvalue", "lastclock", "lastns",
                                                "state", "error"], "selectItemDiscovery": ["ts_delete"]})
            if not isinstance(item["itemDiscovery"], dict) or item["itemDiscovery"]["ts_delete"] == "0"}

    def problems(which):
        return sorted(p["name"] for p in api.call("problem.get", {"hostids": hosts[which], "output": ["name"]}))

    def check_now(rules=False):
        """Checks now what can be checked: every item but the dependent ones, and the discovery rules
        (those of the state report come with its item)."""
        ids = [i["itemid"] for which in hosts for i in items(which).values() if i["type"] != "18"]
        if rules:
            ids += [r["itemid"] for r in api.call("discoveryrule.get", {"hostids": list(hosts.values()),
                                                                       "output": ["itemid", "type"]})
                    if r["type"] != "18"]
        if ids:
            api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in ids])

    def await_state(label, predicate, rules=False, timeout=120):
        return await_true(stack, label, predicate, timeout, pause=4, ask=lambda: check_now(rules))

    def same(what):
        direct, proxied = what("direct"), what("proxied")
        return True if direct == proxied else {"direct": direct, "proxied": proxied}

    if not await_state("through the proxy, discovery creates the same items",
                       lambda: same(lambda which: sorted(items(which))), rules=True):
        return

    def stored(which):
        """The items that keep their values at every read: all but the masters, a database's state of each run (kept
        once per run), its last read (for a skipped one, the server's clock at the read) and the agent's clock (read
        at two moments)."""
        return {key: item for key, item in items(which).items()
                if not key.startswith(("oracle.tablespace.snapshot[", "oracle.database.run[",
                                       "oracle.database.last_success[")) and
                key not in ("system.localtime", *KEPT_NOWHERE)}

    def fresh_values(since):
        def state(which):
            return {key: (item["state"], item["lastvalue"], item["error"]) for key, item in stored(which).items()}

        def collected():
            stale = [(which, key) for which in hosts for key, item in stored(which).items()
                     if (int(item["lastclock"]), int(item["lastns"])) <= since and
                     not kept_on_change(stack.version, key)]
            return same(state) if not stale else stale
        return collected

    since = zabbix_stack.stamp()
    await_state("the same values through the proxy", fresh_values(since))
    wanted = {field: str(value) for field, value in stack.monitored_by_proxy(proxyid).items()}
    got = api.call("host.get", {"hostids": hostid, "output": list(wanted)})[0]
    got = {field: got[field] for field in wanted}
    seen = int(api.call("proxy.get", {"proxyids": proxyid, "output": ["lastaccess"]})[0]["lastaccess"])
    check("the server leaves the host to the proxy, which reports", got == wanted and seen > since[0] - 60,
          (got, seen))

    reports.status["DATA"] = "OFFLINE"
    reports.write()
    usage = os.path.join(reports.directory, "storeusage.csv")
    os.rename(usage, usage + ".away")
    await_state("the same problems open through the proxy (a status, a missing report)",
                lambda: same(problems) if len(problems("proxied")) >= 2 else problems("proxied"))
    os.rename(usage + ".away", usage)
    reports.status["DATA"] = "ONLINE"
    reports.write()
    await_state("and resolve", lambda: True if problems("proxied") == problems("direct") == [] else
                same(problems))
    since = zabbix_stack.stamp()
    await_state("the same values again", fresh_values(since))
    print(f"     through the proxy in {time.monotonic() - started:.0f} s", flush=True)


def dashboard_seen(stack, api, screenshot):
    """The template dashboard of the host, as headless Chromium shows it."""
    missing = dashboard_view.missing()
    if missing:
        print(f"     the dashboard in a browser: not tested, not installed: {', '.join(missing)}"
              " (scripts/test-prerequisites.sh installs it)")
        check("the browser is installed where CI runs", not os.environ.get("CI"), missing)
        return
    started = time.monotonic()
    hostid = api.call("host.get", {"filter": {"host": HOST}, "output": ["hostid"]})[0]["hostid"]
    seen = dashboard_view.view(stack.web_url, "Admin", stack.admin_password, hostid, stack.work, screenshot)
    text, graphs = seen["text"], seen["graphs"]
    check("the browser shows the dashboard, signed in", "Oracle tablespaces" in text and "Sign in" not in text,
          (seen["title"], text[:300]))
    check("its first widget lists the tablespaces closest to full, SYSTEM first",
          "6.67 % free: SYSTEM" in text or "30.00 % free: SYSTEM" in text, text[:600])
    check("no widget says it has no data, nor any error", "No data" not in text and "not found" not in text,
          text[:600])
    # Each graph prototype widget shows two graphs at a time (6.0 draws
    # them with chart3.php, 7.0 with chart2.php), the free percentages first.
    # Those have a fixed scale, 0 to 100 %: with data, their lines and legend
    # figures make them larger than the same graph over an hour without any.
    # The space graphs scale to their data, so their size says nothing more
    # than that a picture was drawn.
    drawn = isinstance(graphs, list) and len(graphs) == 4 and all(g["shown"] and g["size"] > 2000 for g in graphs)
    check(f"{len(graphs) if isinstance(graphs, list) else graphs} graph images, each a PNG drawn in the page",
          drawn, graphs)
    check("the free percentage graphs show data: larger than the same graphs over an hour without any",
          drawn and all(g["size"] > g["empty"] for g in graphs[:2]), graphs)
    print(f"     the dashboard in a browser in {time.monotonic() - started:.0f} s; screenshot {screenshot}", flush=True)


ACTIVE_TEMPLATE_NAME = TEMPLATE_NAME + " active"
ACTIVE_HOST = "oracle-db-active"
# Active items cannot be checked at once: the host makes them come often.
ACTIVE_INTERVALS = {"{$ORACLE.TABLESPACE.INTERVAL}": "5s", "{$ORACLE.TABLESPACE.DISCOVERY.INTERVAL}": "5s"}


def active_checks(stack, api, reports, active_source):
    """The active variant on a host of its own, whose agent takes no connection.

    Compared with the host monitored directly, as through the proxy: the
    same items discovered, the same values, a problem opening and resolving.
    Run after the others, which leave no problem."""
    started = time.monotonic()
    imported = api.call("configuration.import", {"format": "yaml", "source": active_source,
                                                 "rules": zabbix_stack.import_rules(stack.version)})
    check("the active variant imports unmodified beside the template", imported is True and len(api.call(
        "template.get", {"filter": {"host": [TEMPLATE_NAME, ACTIVE_TEMPLATE_NAME]}, "output": ["templateid"]})) == 2)
    direct = api.call("host.get", {"filter": {"host": HOST}, "output": ["hostid"],
                                   "selectMacros": ["macro", "value"]})[0]
    group = api.call("hostgroup.get", {"filter": {"name": "Oracle databases"}, "output": ["groupid"]})[0]
    template = api.call("template.get", {"filter": {"host": ACTIVE_TEMPLATE_NAME}, "output": ["templateid"]})[0]
    macros = [{"macro": m["macro"], "value": m["value"]} for m in direct["macros"]]
    hostid = api.call("host.create", {
        "host": ACTIVE_HOST, "groups": [group], "templates": [template],
        "macros": macros + [{"macro": m, "value": v} for m, v in ACTIVE_INTERVALS.items()]})["hostids"][0]
    stack.reload_configuration()
    # The agent asks for its checks at start, then once a minute: the
    # server must know the host by then (its cache is reread every 2 s).
    time.sleep(4)
    stack.start_active_agent(ACTIVE_HOST)
    hosts = {"direct": direct["hostid"], "active": hostid}

    def items(which):
        return {item["key_"]: item for item in api.call("item.get", {
            "hostids": hosts[which], "output": ["key_", "type", "lastvalue", "lastclock", "state", "error"],
            "filter": {"flags": 4} if which == "direct" else {}}) if which == "active" or
            item["key_"].startswith("oracle.tablespace.")}

    def problems(which):
        return sorted(p["name"] for p in api.call("problem.get", {"hostids": hosts[which], "output": ["name"]}))

    def await_state(label, predicate, timeout=90):
        return await_true(stack, label, predicate, timeout, pause=2)

    def discovered():
        direct_keys = sorted(items("direct"))
        active_keys = sorted(k for k, i in items("active").items() if k.startswith("oracle.tablespace.") and
                             not k.startswith("oracle.tablespace.snapshot") and k not in (
                             "oracle.tablespace.fullest", "oracle.tablespace.discovery.length",
                             "oracle.tablespace.limits"))
        return True if direct_keys == active_keys else {"direct": direct_keys, "active": active_keys}
    if not await_state("active checks: discovery creates the same items", discovered):
        return
    polled = [i for i in items("active").values() if i["type"] == "7"]
    check(f"the {len(polled)} items the agent answers are active ones (type 7)", len(polled) == 15, polled)

    def same_values():
        direct, active = items("direct"), items("active")
        differ = {key: (item["lastvalue"], active[key]["lastvalue"], active[key]["error"])
                  for key, item in direct.items()
                  if (item["state"], item["lastvalue"]) != (active[key]["state"], active[key]["lastvalue"])}
        return True if not differ else differ
    await_state("the same values as the host checked passively", same_values)

    reports.status["DATA"] = "OFFLINE"
    reports.write()
    opened = "Tablespace DATA: status is OFFLINE"
    await_state("a status problem opens", lambda: True if problems("active") == [opened] else problems("active"))
    reports.status["DATA"] = "ONLINE"
    reports.write()
    await_state("and resolves", lambda: True if problems("active") == [] else problems("active"))
    print(f"     active checks in {time.monotonic() - started:.0f} s", flush=True)


def kept_on_change(version, key):
    """Whether the version's template keeps the item's value only when it changes (and once an hour)."""
    return zabbix_stack.since(version, "7.0") and (
        key.startswith("oracle.tablespace.detail[") or
        (key.startswith("oracle.tablespace.usage[") and key_parameters(key)[1] == "total"))


template_files = zabbix_stack.template_files


def main(built, zabbix_dir, version):
    status = zabbix_stack.enter_namespace(version, __file__, [built, zabbix_dir, version], "SERVER_TEST_NAMESPACE")
    if status is not None:
        return status

    conf_in = os.path.join(zabbix_dir, "userparameter_oracle_tablespace.conf.in")
    sources = []
    for path in template_files(zabbix_dir, "6.0") + template_files(zabbix_dir, version):
        with open(path, encoding="utf-8") as source:
            sources.append(source.read())
    older_source, _, template_source, active_source = sources
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="server_test.", dir="/var/tmp")
    stack = system = None
    try:
        system = zabbix_system.system(version, work, binds=[work])
        print(f"     Zabbix {version} from {system.where}", flush=True)
        stack = zabbix_stack.mounted_stack(work, built, conf_in, system)
        reports = Reports(stack.data_dir, built)
        reports.write()
        reports.write_databases()
        # The report job, its SQL and the stand-in SQL*Plus, out of the source tree.
        job = os.path.join(work, "job")
        os.makedirs(os.path.join(job, "bin"))
        shutil.copy(os.path.join(built, "oracle_job", "oracle-tablespace-reports"), os.path.join(job, "bin"))
        shutil.copy(os.path.join(HERE, "..", "oracle_job", "sqlplus-standin"), os.path.join(job, "bin", "sqlplus"))
        shutil.copytree(os.path.join(zabbix_dir, "..", "oracle_job", "sql"), os.path.join(job, "sql"))
        # the job's data half, in a library directory of its own, as the packages install it
        os.makedirs(os.path.join(job, "lib"))
        shutil.copy(os.path.join(built, "reportjob", "reportjob"), os.path.join(job, "lib"))

        stack.start_database()
        stack.start_server()
        api = stack.start_frontend()
        stack.start_agent(HOST)
        print(f"     the stack is up after {time.monotonic() - started:.0f} s", flush=True)
        scenario(stack, api, reports, template_source, older_source)
        if not failures:
            dashboard_seen(stack, api, os.path.join(built, f"dashboard-{version}.png"))
        if not failures:
            through_proxy(stack, api, reports)
        if not failures:
            active_checks(stack, api, reports, active_source)
    except Exception as error:  # report, then stop everything below
        check("the scenario runs to its end", False, repr(error))
        traceback.print_exc()
        zabbix_stack.print_log_tails(work, ("server/zabbix_server.log", "agent/zabbix_agentd.log",
                                            "agent-active/zabbix_agentd.log", "proxy/zabbix_proxy.log"))
    finally:
        if stack:
            stack.stop()
        zabbix_system.remove_work(work, system)
    return finish(f" in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
