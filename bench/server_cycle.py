#!/usr/bin/python3
"""The template on a real Zabbix server at scale, 6.0 or 7.0: one cycle of
the snapshot masters for reports of each size.

Starts the stack of tests/zabbix_server (PostgreSQL, zabbix_server, the frontend
API, zabbix_agentd; loopback ports, a private mount namespace over
/etc/zabbix and /tmp/oracle; 6.0 from this machine, 7.0 chrooted in the
Debian 13 root of scripts/zabbix7-root.sh), imports the template file the
version takes, links it to a host and, for each size, writes generated
reports (bench/generate_report), runs the discovery until every item, trigger and graph exists,
then asks for the five masters at once and measures: the time from the
masters' values (the clock their dependent values carry) to the last
dependent value stored in the database, and the CPU time the server's
preprocessing manager and workers spent meanwhile (/proc). On 7.0 the total
and the status are kept only when they change: the values already stored
for them are not awaited again.

With --dashboard DIR, after each size it opens the host's template dashboard
in headless Chromium (tests/zabbix_server/dashboard_view.py), saves the
screenshot as DIR/dashboard-VERSION-SIZE.png and prints what the first
widget shows, how many graph images the page drew and how long it took.

Not a test. Needs root and the server test's packages (and the browser's
for --dashboard).

    bench/server_cycle.py BUILD_DIR ZABBIX_DIR VERSION [--dashboard DIR] [SIZE...]   (default sizes 50 2000 10000)

BUILD_DIR holds the programs and bench/generate_report (cmake --preset bench);
ZABBIX_DIR is the repository's zabbix/ (the templates and the agent
configuration).
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "zabbix_server"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import dashboard_view  # noqa: E402
import zabbix_stack  # noqa: E402
import zabbix_system  # noqa: E402
import report_columns  # noqa: E402
from server_test import HOST, TEMPLATE_NAME, kept_on_change, template_files  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
CACHE_SIZE = "512M"


def cpu_seconds(server_pid, title):
    """CPU time of this stack's server processes whose title holds title."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                text = cmdline.read().decode(errors="replace")
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if (int(entry) == server_pid or int(fields[1]) == server_pid) and title in text:
            total += int(fields[11]) + int(fields[12])
    return total / TICK


def write_reports(built, data, size):
    """The reports of size tablespaces; each name's free percentage."""
    generate = os.path.join(built, "bench", "generate_report")
    pctfree = {}
    for report, option in (("storeusage.csv", []), ("tablespace_info.csv", ["--info"])):
        new = os.path.join(data, report + ".new")
        with open(new, "wb") as out:
            subprocess.run([generate, *option, str(size), "1"], stdout=out, check=True, timeout=60)
        os.chmod(new, 0o644)
        if not option:
            with open(new, encoding="utf-8") as text:
                lines = text.readlines()
                column = next(c.field for c in report_columns.figures(built) if c.word == "pctfree")
                for line in lines[2:]:
                    fields = line.rstrip("\n").split(",")
                    pctfree[fields[0].strip().strip('"').strip()] = float(fields[column])
        os.rename(new, os.path.join(data, report))
    return pctfree


def awaited(stack, hostid):
    """How many dependent values the next cycle stores: every discovered item's,
    but those kept only when they change that already hold the same value
    (the reports of a smaller size are the first rows of a larger one)."""
    items = [row.split("|", 1) for row in stack.query(
        f"select itemid, key_ from items where hostid={hostid} and flags=4").splitlines()]
    kept = [itemid for itemid, key in items if kept_on_change(stack.version, key)]
    if not kept:
        return len(items)
    listed = ",".join(kept)
    holding = stack.query(f"""select count(distinct itemid) from (
        select itemid from history_uint where itemid in ({listed}) union all
        select itemid from history_str where itemid in ({listed}) union all
        select itemid from history where itemid in ({listed})) v""")
    return len(items) - int(holding)


def reload(stack):
    """Makes the server read the new items now; a server still busy with the
    discovery's own configuration sync refuses the command for a while."""
    deadline = time.monotonic() + 120
    while True:
        try:
            return stack.reload_configuration()
        except subprocess.CalledProcessError:
            if time.monotonic() > deadline:
                raise
            time.sleep(3)


def cycle(stack, api, hostid, rule, server_pid, size):
    started = time.monotonic()
    # The discovery writes the items first, then the triggers and the graphs:
    # all of them, before the cycle.
    wanted = [size * int(api.call(f"{kind}prototype.get", {"discoveryids": rule, "countOutput": True}))
              for kind in ("item", "trigger", "graph")]
    made = f"""select (select count(*) from items where hostid={hostid} and flags=4),
        (select count(distinct t.triggerid) from triggers t join functions f using (triggerid)
         join items i using (itemid) where i.hostid={hostid} and t.flags=4),
        (select count(distinct g.graphid) from graphs g join graphs_items gi using (graphid)
         join items i using (itemid) where i.hostid={hostid} and g.flags=4)"""
    count = lambda: [int(n) for n in stack.query(made).split("|")]
    asked = 0.0
    while count() != wanted:
        stack.check_alive()
        if time.monotonic() - asked > 30:
            api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
            asked = time.monotonic()
        if time.monotonic() - started > 3600:
            raise TimeoutError(f"discovery made {count()} of {wanted} items, triggers and graphs in an hour")
        time.sleep(5)
    discovered = time.monotonic() - started
    reload(stack)
    time.sleep(5)
    masters = [i["itemid"] for i in api.call("item.get", {
        "hostids": hostid, "output": ["itemid"], "search": {"key_": "oracle.tablespace.snapshot["}})]
    expected = awaited(stack, hostid)
    since = int(time.time())
    before = cpu_seconds(server_pid, "preprocessing")
    api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in masters])
    stored = f"""select count(*), min(clock) from (
        select itemid, clock from history_uint where clock >= {since} union all
        select itemid, clock from history where clock >= {since} union all
        select itemid, clock from history_str where clock >= {since}) v
        join items using (itemid) where items.hostid = {hostid} and items.flags = 4"""
    deadline = time.monotonic() + 900
    while True:
        got, first = stack.query(stored).split("|")
        if int(got) >= expected:
            done = time.time()
            break
        stack.check_alive()
        if time.monotonic() > deadline:
            raise TimeoutError(f"{got} of {expected} values in 15 minutes")
        time.sleep(0.2)
    busy = cpu_seconds(server_pid, "preprocessing") - before
    return discovered, expected, done - int(first), busy


def dashboard(stack, hostid, directory, size):
    """Opens the host's template dashboard; prints what it showed."""
    screenshot = os.path.join(directory, f"dashboard-{stack.version}-{size}.png")
    started = time.monotonic()
    seen = dashboard_view.view(stack.web_url, "Admin", stack.admin_password, hostid, stack.work, screenshot)
    took = time.monotonic() - started
    lines = seen["text"].splitlines()
    # The first widget's heading follows the dashboard's name, the path to it and the time selector.
    first = lines.index("Closest to full") if "Closest to full" in lines else 0
    graphs = seen["graphs"]
    drawn = sum(1 for g in graphs if g["shown"]) if isinstance(graphs, list) else graphs
    print(f"  dashboard at {size:,}: {took:.1f} s; {drawn} graph images drawn; {screenshot}")
    for line in lines[first:first + 10]:
        print(f"    | {line}")
    sys.stdout.flush()


def main(arguments):
    parser = argparse.ArgumentParser(description="One cycle of the template on a real Zabbix server.")
    parser.add_argument("built")
    parser.add_argument("zabbix_dir")
    parser.add_argument("version", choices=zabbix_system.VERSIONS)
    parser.add_argument("--dashboard", metavar="DIR")
    parser.add_argument("sizes", nargs="*", type=int)
    options = parser.parse_intermixed_args(arguments)
    if os.geteuid() != 0:
        print("needs root for a private mount namespace")
        return 1
    why = zabbix_system.unavailable(options.version)
    if not why and options.version == "6.0":
        why = ", ".join(zabbix_stack.missing_prerequisites(zabbix_system.Host()))
    if not why and options.dashboard:
        why = ", ".join(dashboard_view.missing())
    if why:
        print(f"not installed: {why} (scripts/test-prerequisites.sh installs it)")
        return 1
    if os.environ.get("SERVER_TEST_NAMESPACE") != "1":
        os.environ["SERVER_TEST_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__), *arguments])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    built = os.path.abspath(options.built)
    sizes = options.sizes or [50, 2000, 10000]
    if options.dashboard:
        options.dashboard = os.path.abspath(options.dashboard)
        os.makedirs(options.dashboard, exist_ok=True)
    conf_in = os.path.join(options.zabbix_dir, "userparameter_oracle_tablespace.conf.in")
    with open(template_files(options.zabbix_dir, options.version)[0], encoding="utf-8") as source:
        template = source.read()
    work = tempfile.mkdtemp(prefix="server_cycle.", dir="/var/tmp")
    stack = system = None
    try:
        system = zabbix_system.system(options.version, work, binds=[work])
        stack = zabbix_stack.mounted_stack(work, built, conf_in, system)
        stack.start_database()
        # The configuration cache's default, 32 MB, runs out at 2,000
        # tablespaces on 6.0: the configuration syncer exits, and the server with it.
        stack.start_server([f"CacheSize={CACHE_SIZE}"])
        server_pid = next(p.pid for name, p, _ in stack.processes if name == "zabbix_server")
        api = stack.start_frontend()
        stack.start_agent(HOST)
        api.call("configuration.import", {"format": "yaml", "source": template,
                                          "rules": zabbix_stack.import_rules(stack.version)})
        templateid = api.call("template.get", {"output": ["templateid"],
                                               "filter": {"host": TEMPLATE_NAME}})[0]["templateid"]
        group = api.call("hostgroup.create", {"name": "Oracle databases"})["groupids"][0]
        hostid = api.call("host.create", {
            "host": HOST, "groups": [{"groupid": group}], "templates": [{"templateid": templateid}],
            "interfaces": [{"type": 1, "main": 1, "useip": 1, "ip": "127.0.0.1", "dns": "",
                            "port": str(stack.ports["agent"])}]})["hostids"][0]
        cache = api.call("item.create", {
            "hostid": hostid, "name": "Configuration cache, used", "type": 5, "value_type": 3,
            "key_": "zabbix[rcache,buffer,used]", "delay": "10s", "units": "B"})["itemids"][0]
        stack.reload_configuration()
        rule = api.call("discoveryrule.get", {"hostids": hostid, "output": ["itemid"],
                                              "filter": {"key_": "oracle.tablespace.discovery"}})[0]["itemid"]
        print(f"Zabbix {stack.version} from {system.where}")
        print("| tablespaces | discovery until every item, trigger and graph exists | dependent values stored | from the masters' "
              "values to the last stored | preprocessing manager and workers, CPU per cycle "
              f"| configuration cache used (CacheSize={CACHE_SIZE}) |")
        print("|---:|---:|---:|---:|---:|---:|", flush=True)
        for size in sizes:
            write_reports(built, stack.data_dir, size)
            discovered, expected, latency, busy = cycle(stack, api, hostid, rule, server_pid, size)
            used = api.call("item.get", {"itemids": cache, "output": ["lastvalue"]})[0]["lastvalue"]
            print(f"| {size:,} | {discovered:.0f} s | {expected:,} | {latency:.1f} s | {busy:.2f} s "
                  f"| {int(used) / 2**20:.1f} MB |", flush=True)
            if options.dashboard:
                dashboard(stack, hostid, options.dashboard, size)
    finally:
        if stack:
            stack.stop()
        zabbix_system.remove_work(work, system)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
