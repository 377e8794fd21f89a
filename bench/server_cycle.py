#!/usr/bin/python3
"""The template on a real Zabbix 6.0 server at scale: one cycle of the
snapshot masters for reports of each size.

Starts the stack of tests/zabbix_server (PostgreSQL, zabbix_server, the frontend
API, zabbix_agentd; loopback ports, a private mount namespace over
/etc/zabbix and /tmp/oracle), imports the template, links it to a host and,
for each size, writes generated reports (bench/generate_report), runs the
discovery until every item exists, then asks for the five masters at once
and measures: the time from the masters' values (the clock their dependent
values carry) to the last of the 5 N dependent values stored in the
database, and the CPU time the server's preprocessing manager and workers
spent meanwhile (/proc). Not a test. Needs root and the server test's
packages.

    bench/server_cycle.py BUILD_DIR TEMPLATE USERPARAMETER_CONF_IN [SIZE...]   (default 50 2000 10000)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "zabbix_server"))
import zabbix_stack  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
FIGURES = ("used", "free", "total", "pctfree", "status")


def query(stack, sql):
    command = zabbix_stack.as_user("postgres") + [
        "psql", "-X", "-At", "-h", os.path.join(stack.work, "pg-run"), "-p", str(stack.ports["pg"]),
        "-U", "postgres", "-d", "zabbix", "-c", sql]
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600).stdout.strip()


def preprocessing_seconds():
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                title = cmdline.read().decode(errors="replace")
            if "zabbix_server" not in title or "preprocessing" not in title:
                continue
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return total / TICK


def cycle(stack, api, hostid, rule, data, built, size):
    generate = os.path.join(built, "bench", "generate_report")
    for report, option in (("storeusage.csv", []), ("tablespace_info.csv", ["--info"])):
        with open(os.path.join(data, report + ".new"), "wb") as out:
            subprocess.run([generate, *option, str(size), "1"], stdout=out, check=True)
        os.chmod(os.path.join(data, report + ".new"), 0o644)
        os.rename(os.path.join(data, report + ".new"), os.path.join(data, report))
    started = time.monotonic()
    wanted = 5 * size
    count = lambda: int(query(stack, f"select count(*) from items where hostid={hostid} and flags=4"))
    asked = 0.0
    while count() < wanted:
        stack.check_alive()
        if time.monotonic() - asked > 30:
            api.call("task.create", [{"type": 6, "request": {"itemid": rule}}])
            asked = time.monotonic()
        if time.monotonic() - started > 3600:
            raise TimeoutError(f"discovery made {count()} of {wanted} items in an hour")
        time.sleep(5)
    discovered = time.monotonic() - started
    stack.reload_configuration()
    time.sleep(5)
    masters = [i["itemid"] for i in api.call("item.get", {
        "hostids": hostid, "output": ["itemid"], "search": {"key_": "oracle.tablespace.snapshot["}})]
    since = int(time.time())
    before = preprocessing_seconds()
    api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in masters])
    stored = f"""select count(*), min(clock), max(clock) from (
        select itemid, clock from history_uint where clock >= {since} union all
        select itemid, clock from history where clock >= {since} union all
        select itemid, clock from history_str where clock >= {since}) v
        join items using (itemid) where items.hostid = {hostid} and items.flags = 4"""
    deadline = time.monotonic() + 900
    while True:
        got, first, _ = query(stack, stored).split("|")
        if int(got) >= wanted:
            done = time.time()
            break
        if time.monotonic() > deadline:
            raise TimeoutError(f"{got} of {wanted} values in 15 minutes")
        time.sleep(0.2)
    busy = preprocessing_seconds() - before
    return discovered, done - int(first), busy


def main(built, template_path, conf_in, *sizes):
    if os.geteuid() != 0:
        print("needs root for a private mount namespace")
        return 1
    if os.environ.get("SERVER_TEST_NAMESPACE") != "1":
        os.environ["SERVER_TEST_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__), built, template_path, conf_in, *sizes])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sizes = [int(size) for size in sizes] or [50, 2000, 10000]
    work = tempfile.mkdtemp(prefix="server_cycle.", dir="/var/tmp")
    stack = None
    try:
        data = os.path.join(work, "data")
        os.mkdir(data)
        os.chmod(data, 0o755)
        stack = zabbix_stack.Stack(work, built, conf_in, data)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp"], check=True)
        os.mkdir("/tmp/oracle")
        subprocess.run(["mount", "--bind", data, "/tmp/oracle"], check=True)
        subprocess.run(["mount", "--bind", stack.etc, "/etc/zabbix"], check=True)
        stack.start_database()
        stack.start_server()
        api = stack.start_frontend()
        own = api.call("host.get", {"filter": {"host": "Zabbix server"}, "output": ["hostid"]})
        api.call("host.update", [{"hostid": h["hostid"], "status": 1} for h in own])
        stack.start_agent("oracle-db")
        with open(template_path, encoding="utf-8") as source:
            rules = {name: {"createMissing": True, "updateExisting": True}
                     for name in ("groups", "templates", "templateDashboards", "items", "discoveryRules",
                                  "triggers", "graphs")}
            api.call("configuration.import", {"format": "yaml", "source": source.read(), "rules": rules})
        templateid = api.call("template.get", {"output": ["templateid"],
                                               "filter": {"host": "Oracle tablespaces by report files"}})[0]["templateid"]
        group = api.call("hostgroup.create", {"name": "Oracle databases"})["groupids"][0]
        hostid = api.call("host.create", {
            "host": "oracle-db", "groups": [{"groupid": group}], "templates": [{"templateid": templateid}],
            "interfaces": [{"type": 1, "main": 1, "useip": 1, "ip": "127.0.0.1", "dns": "",
                            "port": str(stack.ports["agent"])}]})["hostids"][0]
        stack.reload_configuration()
        rule = api.call("discoveryrule.get", {"hostids": hostid, "output": ["itemid"]})[0]["itemid"]
        print("| tablespaces | discovery until every item exists | from the masters' values to the last of "
              "the 5 N dependent values stored | preprocessing manager and workers, CPU per cycle |")
        print("|---:|---:|---:|---:|")
        for size in sizes:
            discovered, latency, busy = cycle(stack, api, hostid, rule, data, built, size)
            print(f"| {size:,} | {discovered:.0f} s | {latency:.1f} s | {busy:.2f} s |", flush=True)
    finally:
        if stack:
            stack.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
