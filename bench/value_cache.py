#!/usr/bin/python3
"""The forecast's value cache on a real Zabbix server at scale, 6.0 or 7.0.

The forecast trigger of every discovered tablespace asks for count() and
forecast() of its hourly used figure over {$ORACLE.TABLESPACE.FORECAST.PERIOD},
7 days: 168 values, which the server keeps in its value cache
(ValueCacheSize) or reads from its database at every evaluation. The
template's earlier design asked for count() and timeleft() of the
five-minute free percentage: 2,016 values a week. This measures what that
cache holds for the template given (ZABBIX_DIR), in either design.

Starts the stack of tests/zabbix_server as bench/server_cycle.py does (a
private mount namespace, loopback ports; 6.0 from this machine, 7.0 in the
Debian 13 root), imports the template, and for each size:

  1. writes generated reports (bench/generate_report) and runs the discovery
     until every item and trigger exists;
  2. writes a week of history for every new tablespace straight into the
     server's `history` table, ending a minute ago: 168 hourly used figures
     rising by 5 points of the total over the week to the report's used
     figure (the earlier design: 2,016 free percentages 300 s apart falling
     by 5 points to the report's), so that the forecast fires. The items are
     calculated and dependent items, which neither the trapper protocol nor
     history.push can feed;
  3. asks for the masters (check now) and waits until every free
     percentage has its new value and every forecast trigger has changed
     state: the first evaluation reads each item's week into the value cache
     ("cold"); then again with the host's {$ORACLE.TABLESPACE.TIMELEFT.MIN}
     changed so that every forecast resolves ("warm"); then restarts the
     server and asks again, the macro turned back: every week is read from
     the database again ("restart");
  4. reads the value cache's items, values, mode and memory from the
     server's `diaginfo=valuecache` (in its log).

The masters stay disabled but for the cycles (and
{$ORACLE.TABLESPACE.INTERVAL} is 1d): a value before the week is written
would leave the cache holding an empty week. The host's macros keep the
free-space triggers quiet (their levels -1) and make every forecast trigger
fire, then resolve: its state change marks its evaluation done. Each size
after the first restarts the server (same database), so every cache starts
empty. The server has CacheSize=512M and history caches large enough for the
first evaluation at 10,000 tablespaces (SETTINGS).

With --compare-sent it first checks that the cache reads a week written
into the table as it reads a week sent through the server (two trapper
items; zabbix_sender with timestamps on 6.0, history.push on 7.0).

Not a test. Needs root and the server test's packages.

    bench/value_cache.py BUILD_DIR ZABBIX_DIR VERSION [--compare-sent] [SIZE[:VALUECACHESIZE]...]

Sizes must not shrink (the reports of a smaller size are the first rows of a
larger one); the value cache is 2G unless given, e.g. 2000:8M for the
server's default. Default sizes: 2000 10000.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "zabbix_server"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import zabbix_stack  # noqa: E402
import zabbix_system  # noqa: E402
from server_cycle import cpu_seconds, reload, write_reports  # noqa: E402

# The configuration cache at 10,000 tablespaces (performance.md), and the
# history caches: while the first evaluation reads the weeks into the value
# cache, the next values wait in the history cache, and the history index
# cache's default, 4M, runs out at 10,000 tablespaces: the server exits.
SETTINGS = ["CacheSize=512M", "HistoryCacheSize=256M", "HistoryIndexCacheSize=64M"]
VALUE_CACHE_SIZE = "2G"
HOST = "oracle-db"
FALL = 5.0  # points of free space lost over the week
# Each design's history for the forecast: the item it reads, its values a week and their step.
DESIGNS = {"timeleft": ("oracle.tablespace.usage[%,pctfree]", 2016, 300),
           "forecast": ("oracle.tablespace.used.hourly[%]", 168, 3600)}
FIRING = "3650d"  # {$ORACLE.TABLESPACE.TIMELEFT.MIN}: every falling line is inside it
RESOLVING = "1s"  # ... and none inside this, nor twice this
MACROS = {
    "{$ORACLE.TABLESPACE.INTERVAL}": "1d",
    "{$ORACLE.TABLESPACE.PFREE.HIGH}": "-1",
    "{$ORACLE.TABLESPACE.PFREE.WARN}": "-1",
    "{$ORACLE.TABLESPACE.FORECAST.PFREE}": "101",
    "{$ORACLE.TABLESPACE.TIMELEFT.MIN}": FIRING,
    # The hourly figure waits for the week written (a value before it would
    # leave the cache holding an empty week); every line resolves below the total.
    "{$ORACLE.TABLESPACE.FORECAST.INTERVAL}": "1d",
    "{$ORACLE.TABLESPACE.PFREE.MARGIN}": "0",
}


def wait(what, probe, timeout, stack):
    """Calls probe every half second until it returns a true value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        stack.check_alive()
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what}: not after {timeout} s")
        time.sleep(0.2)


def discover(stack, api, hostid, rule, size):
    """Runs the tablespace discovery until every item and trigger of size
    tablespaces exists."""
    prototypes = [",".join(p[key] for p in api.call(f"{kind}prototype.get", {"discoveryids": rule, "output": [key]}))
                  for kind, key in (("item", "itemid"), ("trigger", "triggerid"))]
    wanted = [size * len(p.split(",")) for p in prototypes]
    made = f"""select (select count(*) from item_discovery where parent_itemid in ({prototypes[0]})),
        (select count(*) from trigger_discovery where parent_triggerid in ({prototypes[1]}))"""
    asked = [0.0]

    def done():
        if [int(n) for n in stack.query(made).split("|")] == wanted:
            return True
        if time.monotonic() - asked[0] > 30:
            api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
            asked[0] = time.monotonic()
        time.sleep(4.5)
        return False

    started = time.monotonic()
    wait(f"the discovery of {wanted} items and triggers", done, 3600, stack)
    return time.monotonic() - started


def named_items(stack, hostid, pattern):
    """itemid -> tablespace name of the discovered items whose keys are like pattern."""
    rows = stack.query(f"""select itemid, key_ from items where hostid={hostid} and flags=4
        and key_ like '{pattern}'""").splitlines()
    head, tail = pattern.split("%")
    found = {}
    for row in rows:
        itemid, key = row.split("|", 1)
        name = key[len(head):-len(tail)]
        found[itemid] = name[1:-1].replace('\\"', '"') if name.startswith('"') else name
    return found


def usage_figures(data):
    """name -> (used, total) of the usage report written."""
    with open(os.path.join(data, "storeusage.csv"), encoding="utf-8") as text:
        lines = text.readlines()
    headings = [heading.strip() for heading in lines[0].split(",")]
    used, total = headings.index("USED"), headings.index("TOTAL")
    figures = {}
    for line in lines[2:]:
        fields = line.rstrip("\n").split(",")
        figures[fields[0].strip().strip('"').strip()] = (int(fields[used]), int(fields[total]))
    return figures


def load_history(stack, items, newest, rise, design, end):
    """A week of values ending at end for each item (itemid -> name) that
    holds none yet: newest[name] the last, each older one rise[name]/WEEK
    higher (a negative rise: lower); how many items and the seconds it took."""
    _, week, step = DESIGNS[design]
    listed = ",".join(items)
    held = set(stack.query(f"select distinct itemid from history where itemid in ({listed})").split())
    new = [itemid for itemid in items if itemid not in held]
    if held:
        rows = int(stack.query(f"select count(*) from history where itemid in ({','.join(held)})"))
        if rows < len(held) * week:
            raise RuntimeError("values came before the week was written: the cache would hold an empty week")
    started = time.monotonic()
    rows = "".join(f"{itemid}\t{newest[items[itemid]]}\t{rise[items[itemid]]}\n" for itemid in new)
    stack.query(f"""create table load_week (itemid bigint, newest double precision, rise double precision);
        copy load_week from stdin;
{rows}\\.
        insert into history (itemid, clock, value, ns)
            select itemid, {end} - {step} * k, newest + rise * (k + 1) / {week}, 0
            from load_week, generate_series(0, {week - 1}) k;
        drop table load_week;
        analyze history;""")
    return len(new), time.monotonic() - started


def diaginfo(stack):
    """The value cache's figures as the server writes them to its log."""
    log = os.path.join(stack.work, "server", "zabbix_server.log")
    before = os.path.getsize(log)
    # A server busy with the triggers' events may not take the command at once.
    deadline = time.monotonic() + 300
    while True:
        asked = subprocess.run(stack.system.command(["/usr/sbin/zabbix_server", "-c", stack.server_conf, "-R",
                                                     "diaginfo=valuecache"]),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60)
        if asked.returncode == 0:
            break
        if time.monotonic() > deadline:
            raise RuntimeError(f"diaginfo=valuecache: {asked.stderr.strip()}")
        time.sleep(3)

    def section():
        with open(log, errors="replace") as text:
            text.seek(before)
            lines = text.read().splitlines()
        start = next((n for n, line in enumerate(lines) if "== value cache diagnostic information ==" in line), None)
        if start is None:
            return None
        end = next((n for n in range(start + 1, len(lines)) if lines[n].rstrip().endswith("==")), None)
        return lines[start:end + 1] if end is not None else None

    lines = wait("the value cache's diagnostic information", section, 30, stack)
    text = "\n".join(lines)
    figures = {}
    for name in ("items", "values", "mode"):
        found = re.search(rf"\b{name}:(\d+)", text)
        figures[name] = int(found.group(1)) if found else None
    for name in ("free", "used", "total", "size"):
        found = re.search(rf"\b{name}:\s*(\d+)", text)
        figures[name] = int(found.group(1)) if found else None
    figures["per_item"] = {i: int(n) for i, n in re.findall(r"itemid:(\d+) values:(\d+)", text)}
    figures["text"] = "\n".join(lines[:lines.index(next((l for l in lines if "top.values" in l), lines[-1]))])
    return figures


def compare_sent(stack, api, hostid):
    """Whether the cache reads a week written into the history table as it
    reads one that came through the server: two trapper items with the same
    forecast-like trigger, one given its week by zabbix_sender with
    timestamps (6.0) or history.push (7.0), the other by the table; then a
    current value each, and what the cache holds of each."""
    items = {}
    for key in ("bench.sent", "bench.written"):
        items[key] = api.call("item.create", {"hostid": hostid, "name": key, "type": 2, "value_type": 0,
                                              "key_": key})["itemids"][0]
        api.call("trigger.create", {"description": key, "expression":
                 f"count(/{HOST}/{key},7d)>=288 and timeleft(/{HOST}/{key},7d,0)<{FIRING}"})
    reload(stack)
    time.sleep(5)
    early = diaginfo(stack)["per_item"]
    end = int(time.time()) - 60
    _, values, step = DESIGNS["timeleft"]
    week = [(end - step * k, 50 + FALL * (k + 1) / values) for k in reversed(range(values))]
    sent, written = items["bench.sent"], items["bench.written"]
    stack.query(f"""insert into history (itemid, clock, value, ns)
        select {written}, {end} - {step} * k, 50 + {FALL} * (k + 1) / {values}, 0
        from generate_series(0, {values - 1}) k""")

    def send(itemid, key, values):
        if zabbix_stack.since(stack.version, "7.0"):
            api.call("history.push", [{"itemid": itemid, "clock": c, "ns": 0, "value": v} for c, v in values])
            return
        lines = "".join(f"{HOST} {key} {c} {v}\n" for c, v in values)
        subprocess.run(["zabbix_sender", "-z", "127.0.0.1", "-p", str(stack.ports["server"]), "-T", "-i", "-"],
                       input=lines, text=True, check=True, stdout=subprocess.DEVNULL, timeout=120)

    send(sent, "bench.sent", week)
    wait("the sent week stored", lambda: int(stack.query(
        f"select count(*) from history where itemid={sent}")) >= values, 300, stack)
    now = int(time.time())
    for key, itemid in items.items():
        send(itemid, key, [(now, 50)])
    wait("the current values stored", lambda: int(stack.query(
        f"select count(*) from history where itemid in ({sent},{written}) and clock >= {now}")) == 2, 300, stack)
    fired = f"""select i.key_ from triggers t join functions f using (triggerid) join items i using (itemid)
        where f.itemid in ({sent},{written}) and t.value=1 group by i.key_"""
    try:
        wait("both triggers fired", lambda: len(stack.query(fired).split()) == 2, 60, stack)
    except TimeoutError:
        pass
    held = diaginfo(stack)["per_item"]
    print(f"A week sent through the server: {held.get(sent)} values in the cache; "
          f"written into the table: {held.get(written)} (before its week: "
          f"{'not held' if early.get(written) is None else early[written]}); "
          f"triggers fired: {stack.query(fired).split()}", flush=True)
    for itemid in (sent, written):
        api.call("item.delete", [itemid])


def forecast_triggers(stack, hostid, design):
    return stack.query(f"""select distinct f.triggerid from functions f join items i using (itemid)
        where i.hostid={hostid} and i.flags=4 and f.name='{design}'""").split()


def rediscovery(stack, api, rule, server_pid):
    """Runs the discovery again on an unchanged report: CPU seconds of the
    server's LLD workers (and manager) until they have been idle for 10 s,
    and the seconds from the request to their last work."""
    before = cpu_seconds(server_pid, "lld ")
    started = time.monotonic()
    api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
    seen, changed = before, started
    while time.monotonic() - changed < 10 and time.monotonic() - started < 900:
        time.sleep(1)
        now = cpu_seconds(server_pid, "lld ")
        if now != seen:
            seen, changed = now, time.monotonic()
    return seen - before, changed - started


def storage(stack):
    """Bytes per row of the history table as written (table and index), and
    of the trend tables, measured with 200,000 rows written into each and
    taken out again."""
    rows = int(stack.query("select count(*) from history"))
    history = int(stack.query("select pg_total_relation_size('history')")) / max(rows, 1)
    trends = {}
    for table, value in (("trends", "1.5"), ("trends_uint", "15")):
        before = int(stack.query(f"select pg_total_relation_size('{table}')"))
        stack.query(f"""insert into {table} (itemid, clock, num, value_min, value_avg, value_max)
            select 900000000 + i % 2000, 1700000000 + 3600 * (i / 2000), 12, {value}, {value}, {value}
            from generate_series(0, 199999) i; analyze {table};""")
        trends[table] = (int(stack.query(f"select pg_total_relation_size('{table}')")) - before) / 200000
        stack.query(f"delete from {table} where itemid >= 900000000; vacuum full {table};")
    return rows, history, trends


def design_of(template):
    """The template's forecast: "forecast" (the hourly used figure) or "timeleft" (the free percentage)."""
    return "forecast" if "forecast(/" in template else "timeleft"


def cycle(stack, api, masters, items, triggers, value, server_pid):
    """Asks for the masters; waits for every free percentage's new value and
    every forecast trigger's new state. Seconds from the masters' values to
    the last value stored and to the last trigger changed (both as seen by
    polling the database: a dependent value and its trigger's event carry
    the master's clock); CPU seconds of the history syncers (which evaluate
    the triggers) meanwhile."""
    since = int(time.time())
    listed, forecasts = ",".join(items), ",".join(triggers)
    switch(stack, api, masters, 0)
    syncing = cpu_seconds(server_pid, "history syncer")
    api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in masters])
    stored = f"""select count(*), min(clock + ns / 1e9) from history
        where itemid in ({listed}) and clock >= {since}"""
    got = wait("the free percentages' new values", lambda: (lambda row: int(row[0]) >= len(items) and row)(
        stack.query(stored).split("|")), 900, stack)
    all_stored = time.time()
    first = float(got[1])
    api.call("item.update", [{"itemid": i, "status": 1} for i in masters])
    changed = f"""select count(*) from triggers
        where triggerid in ({forecasts}) and value={value} and lastchange >= {since}"""
    seen = {"count": -1, "when": time.monotonic()}

    def all_changed():
        count = int(stack.query(changed))
        if count >= len(triggers):
            seen["count"] = count
            return True
        if count != seen["count"]:
            seen.update(count=count, when=time.monotonic())
        elif time.monotonic() - seen["when"] > 60:
            print(f"    only {count} of {len(triggers)} forecast triggers changed state", flush=True)
            return True
        return False

    wait("the forecast triggers' new state", all_changed, 900, stack)
    # When some never change, the last change seen is the end.
    all_changed_at = time.time() - (time.monotonic() - seen["when"] if seen["count"] < len(triggers) else 0)
    return all_stored - first, all_changed_at - first, cpu_seconds(server_pid, "history syncer") - syncing


def switch(stack, api, masters, status):
    """Enables (0) or disables (1) the masters, as the server sees it."""
    api.call("item.update", [{"itemid": i, "status": status} for i in masters])
    reload(stack)
    time.sleep(3)


def restart_server(stack, value_cache_size, number):
    """Stops the stack's server by its pid and starts it again with a value
    cache of the size given (None: the default); the server's pid."""
    for entry in list(stack.processes):
        name, process, stop_signal = entry
        if name == "zabbix_server":
            os.kill(process.pid, stop_signal)
            process.wait(timeout=300)
            stack.processes.remove(entry)
    log = os.path.join(stack.work, "server", "zabbix_server.log")
    if os.path.exists(log):
        os.rename(log, f"{log}.{number}")
    settings = list(SETTINGS)
    if value_cache_size:
        settings.append(f"ValueCacheSize={value_cache_size}")
    stack.start_server(settings)
    return next(p.pid for name, p, _ in stack.processes if name == "zabbix_server")


def low_memory_lines(stack):
    log = os.path.join(stack.work, "server", "zabbix_server.log")
    with open(log, errors="replace") as text:
        return [line.rstrip() for line in text if "value cache" in line.lower() and "diagnostic" not in line]


def size_argument(text):
    size, _, value_cache = text.partition(":")
    return int(size), value_cache or VALUE_CACHE_SIZE


def main(arguments):
    parser = argparse.ArgumentParser(description="The forecast's value cache on a real Zabbix server.")
    parser.add_argument("built")
    parser.add_argument("zabbix_dir")
    parser.add_argument("version", choices=zabbix_system.VERSIONS)
    parser.add_argument("--compare-sent", action="store_true",
                        help="first check that a week written into the table is read as one sent")
    parser.add_argument("sizes", nargs="*", type=size_argument)
    options = parser.parse_intermixed_args(arguments)
    sizes = options.sizes or [(2000, VALUE_CACHE_SIZE), (10000, VALUE_CACHE_SIZE)]
    if any(b[0] < a[0] for a, b in zip(sizes, sizes[1:])):
        parser.error("sizes must not shrink")
    status = zabbix_stack.enter_namespace(options.version, __file__, arguments, "SERVER_TEST_NAMESPACE")
    if status is not None:
        return status
    built = os.path.abspath(options.built)
    conf_in = os.path.join(options.zabbix_dir, "userparameter_oracle_tablespace.conf.in")
    with open(zabbix_stack.template_files(options.zabbix_dir, options.version)[0], encoding="utf-8") as source:
        template = source.read()
    work = tempfile.mkdtemp(prefix="value_cache.", dir="/var/tmp")
    stack = system = None
    try:
        system = zabbix_system.system(options.version, work, binds=[work])
        stack = zabbix_stack.mounted_stack(work, built, conf_in, system)
        stack.start_database()
        stack.start_server([*SETTINGS, f"ValueCacheSize={sizes[0][1]}"])
        api = stack.start_frontend()
        stack.start_agent(HOST)
        api.call("configuration.import", {"format": "yaml", "source": template,
                                          "rules": zabbix_stack.import_rules(stack.version)})
        templateid = api.call("template.get", {"output": ["templateid"],
                                               "filter": {"host": zabbix_stack.TEMPLATE_NAME}})[0]["templateid"]
        hostid = zabbix_stack.create_host(stack, api, HOST, templateid, MACROS)
        rule = api.call("discoveryrule.get", {"hostids": hostid, "output": ["itemid"],
                                              "filter": {"key_": "oracle.tablespace.discovery"}})[0]["itemid"]
        masters = [i["itemid"] for i in api.call("item.get", {
            "hostids": hostid, "output": ["itemid"], "search": {"key_": "oracle.tablespace.snapshot["}})]
        # Between cycles the masters are disabled: a value before the week is
        # written would leave the cache holding an empty week.
        switch(stack, api, masters, 1)
        macro = api.call("usermacro.get", {"hostids": hostid, "output": ["hostmacroid"],
                                           "filter": {"macro": "{$ORACLE.TABLESPACE.TIMELEFT.MIN}"}})[0]["hostmacroid"]
        server_pid = next(p.pid for name, p, _ in stack.processes if name == "zabbix_server")
        print(f"Zabbix {stack.version} from {system.where}; {', '.join(SETTINGS)}", flush=True)
        if options.compare_sent:
            try:
                compare_sent(stack, api, hostid)
            except (OSError, subprocess.SubprocessError, zabbix_stack.ApiError, TimeoutError) as error:
                print(f"The comparison with a week sent through the server failed: {error}", flush=True)
        design = design_of(template)
        pattern, week, _ = DESIGNS[design]
        print(f"The forecast by {design}() of {pattern}: {week} values a week", flush=True)
        firing = False  # the forecast triggers' state after the last cycle
        restarts = 0
        for number, (size, value_cache_size) in enumerate(sizes):
            if number:
                restarts += 1
                server_pid = restart_server(stack, value_cache_size, restarts)
            pctfree = write_reports(built, stack.data_dir, size)
            discovered = discover(stack, api, hostid, rule, size)
            reload(stack)
            # The masters' new values come to the free percentages in every design.
            items = named_items(stack, hostid, DESIGNS["timeleft"][0])
            forecast_items = named_items(stack, hostid, pattern)
            triggers = forecast_triggers(stack, hostid, design)
            if design == "timeleft":  # falling by FALL points to the report's figure
                newest, rise = pctfree, {name: FALL for name in pctfree}
            else:  # rising by FALL points of the total to the report's used figure
                figures = usage_figures(stack.data_dir)
                newest = {name: used for name, (used, total) in figures.items()}
                rise = {name: -FALL / 100 * total for name, (used, total) in figures.items()}
            loaded, loading = load_history(stack, forecast_items, newest, rise, design, int(time.time()) - 60)
            if design == "forecast":
                # Computed while the masters are off, the hourly figures are
                # unsupported, which the forecast's functions refuse: one value
                # each now, after the week, with the masters on.
                # (the forecasts kept resolved meanwhile: the first cycle fires them)
                api.call("usermacro.update", {"hostmacroid": macro, "value": RESOLVING})
                asked = int(time.time())
                switch(stack, api, masters, 0)
                api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in masters])
                used = ",".join(named_items(stack, hostid, "oracle.tablespace.usage[%,used]"))
                wait("the used figures' new values", lambda: int(stack.query(
                    f"select count(distinct itemid) from history_uint where itemid in ({used}) and clock >= {asked}"))
                     == len(forecast_items), 900, stack)
                asked = int(time.time())
                api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in forecast_items])
                listed = ",".join(forecast_items)
                wait("the hourly figures computed after their weeks", lambda: int(stack.query(
                    f"select count(*) from item_rtdata where itemid in ({listed}) and state=0")) == len(forecast_items)
                     and int(stack.query(f"""select count(distinct itemid) from history where itemid in ({listed})
                        and clock >= {asked}""")) == len(forecast_items), 600, stack)
                switch(stack, api, masters, 1)
            print(f"\n{size:,} tablespaces, ValueCacheSize={value_cache_size}: discovery {discovered:.0f} s; "
                  f"a week of history written for {loaded:,} items in {loading:.0f} s", flush=True)
            for run in ("cold", "warm", "restart"):
                if run == "restart":
                    restarts += 1
                    server_pid = restart_server(stack, value_cache_size, restarts)
                firing = not firing
                api.call("usermacro.update", {"hostmacroid": macro, "value": FIRING if firing else RESOLVING})
                reload(stack)
                time.sleep(5)
                stored, evaluated, syncers = cycle(stack, api, masters, items, triggers,
                                                   1 if firing else 0, server_pid)
                print(f"  {run}: values stored in {stored:.1f} s, forecast triggers "
                      f"{'fired' if firing else 'resolved'} {evaluated:.1f} s after the masters' values; "
                      f"history syncers {syncers:.1f} s CPU", flush=True)
                cache = diaginfo(stack)
                used = cache["used"] or 0
                print(f"  {run}: value cache: {cache['items']} items, "
                      f"{cache['values']} values, mode {cache['mode']}, {used / 2**20:.1f} MB used "
                      f"({used / size:,.0f} bytes per tablespace, {used / max(cache['values'] or 1, 1):.1f} per value)",
                      flush=True)
                print("    | " + cache["text"].replace("\n", "\n    | "), flush=True)
                if run != "warm" and cache["mode"] == 0 and (cache["values"] or 0) < len(forecast_items) * week:
                    print(f"    the cache holds fewer than {week:,} values for each of {len(forecast_items):,} "
                          "forecast items: some were in it, empty, before their weeks were written", flush=True)
            cpu, took = rediscovery(stack, api, rule, server_pid)
            print(f"  the discovery again, nothing changed: LLD CPU {cpu:.1f} s, done in {took:.0f} s", flush=True)
            for line in low_memory_lines(stack):
                print(f"  log: {line}")
        rows, history, trends = storage(stack)
        print(f"\nhistory: {rows:,} rows, {history:.0f} bytes a row with its index; trends "
              f"{trends['trends']:.0f}, trends_uint {trends['trends_uint']:.0f} bytes a row", flush=True)
    except BaseException:
        zabbix_stack.print_log_tails(work, ["server/zabbix_server.log", "zabbix_server.out"])
        log = os.path.join(work, "server", "zabbix_server.log")
        if os.path.exists(log):
            with open(log, errors="replace") as text:
                print("".join(line for line in text if re.search("out of memory|please increase|died", line)))
        raise
    finally:
        if stack:
            stack.stop()
        zabbix_system.remove_work(work, system)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
