#!/usr/bin/python3
"""The forecast's value cache on a real Zabbix server at scale, 6.0 or 7.0.

The forecast trigger of every discovered tablespace asks for
count() and timeleft() of its free percentage over
{$ORACLE.TABLESPACE.FORECAST.PERIOD}, 7 days: 2,016 values at five minutes,
which the server keeps in its value cache (ValueCacheSize) or reads from its
database at every evaluation. This measures what that cache holds.

Starts the stack of tests/zabbix_server as bench/server_cycle.py does (a
private mount namespace, loopback ports; 6.0 from this machine, 7.0 in the
Debian 13 root), imports the template, and for each size:

  1. writes generated reports (bench/generate_report) and runs the discovery
     until every item and trigger exists;
  2. writes a week of history, 2,016 values 300 s apart ending a minute ago,
     for every new tablespace's free percentage straight into the server's
     `history` table: the items are dependent items, which neither the
     trapper protocol nor history.push can feed. The values fall by 5 points
     over the week to the figure of the report, so that the forecast fires;
  3. asks for the masters (check now) and waits until every free
     percentage has its new value and every forecast trigger has changed
     state: the first evaluation reads each item's week into the value cache
     ("cold"); then again with the host's {$ORACLE.TABLESPACE.TIMELEFT.MIN}
     changed so that every forecast resolves ("warm");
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
WEEK = 2016  # values at 300 s
STEP = 300
FALL = 5.0  # points of free space lost over the week
FIRING = "3650d"  # {$ORACLE.TABLESPACE.TIMELEFT.MIN}: every falling line is inside it
RESOLVING = "1s"  # ... and none inside this, nor twice this
MACROS = {
    "{$ORACLE.TABLESPACE.INTERVAL}": "1d",
    "{$ORACLE.TABLESPACE.PFREE.HIGH}": "-1",
    "{$ORACLE.TABLESPACE.PFREE.WARN}": "-1",
    "{$ORACLE.TABLESPACE.FORECAST.PFREE}": "101",
    "{$ORACLE.TABLESPACE.TIMELEFT.MIN}": FIRING,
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


def pctfree_items(stack, hostid):
    """itemid -> tablespace name of the free percentages."""
    rows = stack.query(f"""select itemid, key_ from items where hostid={hostid} and flags=4
        and key_ like 'oracle.tablespace.usage[%,pctfree]'""").splitlines()
    found = {}
    for row in rows:
        itemid, key = row.split("|", 1)
        name = re.fullmatch(r"oracle\.tablespace\.usage\[(.*),pctfree\]", key).group(1)
        found[itemid] = name[1:-1].replace('\\"', '"') if name.startswith('"') else name
    return found


def load_history(stack, items, pctfree, end):
    """A week of falling values ending at end for each item (itemid -> name)
    that holds none yet; how many items and the seconds it took."""
    listed = ",".join(items)
    held = set(stack.query(f"select distinct itemid from history where itemid in ({listed})").split())
    new = [itemid for itemid in items if itemid not in held]
    if held:
        rows = int(stack.query(f"select count(*) from history where itemid in ({','.join(held)})"))
        if rows < len(held) * WEEK:
            raise RuntimeError("values came before the week was written: the cache would hold an empty week")
    started = time.monotonic()
    # The newest value is the report's figure; each older one FALL/WEEK points higher.
    rows = "".join(f"{itemid}\t{pctfree[items[itemid]]}\n" for itemid in new)
    stack.query(f"""create table load_week (itemid bigint, pctfree double precision);
        copy load_week from stdin;
{rows}\\.
        insert into history (itemid, clock, value, ns)
            select itemid, {end} - {STEP} * k, pctfree + {FALL} * (k + 1) / {WEEK}, 0
            from load_week, generate_series(0, {WEEK - 1}) k;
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
    week = [(end - STEP * k, 50 + FALL * (k + 1) / WEEK) for k in reversed(range(WEEK))]
    sent, written = items["bench.sent"], items["bench.written"]
    stack.query(f"""insert into history (itemid, clock, value, ns)
        select {written}, {end} - {STEP} * k, 50 + {FALL} * (k + 1) / {WEEK}, 0
        from generate_series(0, {WEEK - 1}) k""")

    def send(itemid, key, values):
        if zabbix_stack.since(stack.version, "7.0"):
            api.call("history.push", [{"itemid": itemid, "clock": c, "ns": 0, "value": v} for c, v in values])
            return
        lines = "".join(f"{HOST} {key} {c} {v}\n" for c, v in values)
        subprocess.run(["zabbix_sender", "-z", "127.0.0.1", "-p", str(stack.ports["server"]), "-T", "-i", "-"],
                       input=lines, text=True, check=True, stdout=subprocess.DEVNULL, timeout=120)

    send(sent, "bench.sent", week)
    wait("the sent week stored", lambda: int(stack.query(
        f"select count(*) from history where itemid={sent}")) >= WEEK, 300, stack)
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


def forecast_triggers(stack, hostid):
    return stack.query(f"""select distinct f.triggerid from functions f join items i using (itemid)
        where i.hostid={hostid} and i.flags=4 and f.name='timeleft'""").split()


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
        firing = False  # the forecast triggers' state after the last cycle
        for number, (size, value_cache_size) in enumerate(sizes):
            if number:
                server_pid = restart_server(stack, value_cache_size, number)
            pctfree = write_reports(built, stack.data_dir, size)
            discovered = discover(stack, api, hostid, rule, size)
            reload(stack)
            items = pctfree_items(stack, hostid)
            triggers = forecast_triggers(stack, hostid)
            loaded, loading = load_history(stack, items, pctfree, int(time.time()) - 60)
            print(f"\n{size:,} tablespaces, ValueCacheSize={value_cache_size}: discovery {discovered:.0f} s; "
                  f"a week of history written for {loaded:,} items in {loading:.0f} s", flush=True)
            for run in ("cold", "warm"):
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
                if run == "cold" and cache["mode"] == 0 and (cache["values"] or 0) < len(items) * (WEEK + 1):
                    print(f"    the cache holds fewer than {WEEK + 1:,} values for each of {len(items):,} free "
                          "percentages: some were in it, empty, before their weeks were written", flush=True)
            for line in low_memory_lines(stack):
                print(f"  log: {line}")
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
