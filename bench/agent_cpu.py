#!/usr/bin/python3
"""The agent's CPU per 5-minute cycle: one check per value against one
snapshot per figure.

Starts Debian's real zabbix_agentd (StartAgents=3) and zabbix_agent2 on a
free loopback port, each in a private mount namespace with temporary
directories bound over /etc/zabbix and /tmp/oracle, on generated reports
(bench/generate_report) of each size. For each design it asks the agent for
one cycle's checks by passive requests, three at a time, and reads the
user+system time of the agent's process tree from /proc before and after
(the programs it starts are counted by the agent processes that reap them).

  per value: the four figures and the status of every tablespace, one check
             each, and the two report checks (5 N + 2 checks). A cycle of
             more than SAMPLE checks is measured on the first SAMPLE and
             scaled to the whole cycle.
  snapshot:  the five snapshot keys (one figure or the statuses each) and
             the two report checks (7 checks),
             the cycle repeated until it has cost at least a second.

Not a test: it asserts only that every answer is a value. Needs root.

    bench/agent_cpu.py BUILD_DIR USERPARAMETER_CONF_IN [SIZE...]   (default 50 2000 10000)
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from loopback import free_port  # noqa: E402
import report_columns  # noqa: E402

PROGRAMS = ("storelist", "storeusage", "storedetail", "reportcell", "storesnapshot", "storestates")
SAMPLE = 3000
TICK = os.sysconf("SC_CLK_TCK")
REPORTS = ["oracle.report.cell[storeusage]", "oracle.report.cell[tablespace_info]"]

# The agent, its foreground option and its configuration beyond the common lines.
AGENTS = [
    ("zabbix_agentd", ["-f"], ["StartAgents=3", "AllowRoot=1"]),
    ("zabbix_agent2", [], ["ControlSocket={work}/agent2.sock"]),
]

NAMESPACE = """
mount -t tmpfs tmpfs /tmp
mkdir /tmp/oracle
mount --bind "$1" /tmp/oracle
mount --bind "$2" /etc/zabbix
shift 2
exec "$@"
"""


def passive(port, key):
    request = key.encode("utf-8")
    with socket.create_connection(("127.0.0.1", port), timeout=60) as connection:
        connection.sendall(b"ZBXD\x01" + struct.pack("<II", len(request), 0) + request)
        reply = b""
        while chunk := connection.recv(1 << 20):
            reply += chunk
    length = struct.unpack("<I", reply[5:9])[0]
    value = reply[13:13 + length].decode("utf-8")
    if value.startswith("ZBX_NOTSUPPORTED") or value.startswith(("Error", "sh: ")):
        raise RuntimeError(f"{key}: {value[:200]!r}")
    return value


def tree_seconds(root):
    """User and system time of root and its descendants, reaped children included."""
    parents, times = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
        times[int(entry)] = sum(int(f) for f in fields[11:15])  # utime stime cutime cstime
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0)
        todo += [child for child, parent in parents.items() if parent == pid]
    return total / TICK


def ask(port, keys):
    with ThreadPoolExecutor(3) as pool:
        return list(pool.map(lambda key: passive(port, key), keys))


def start(agent, options, extra, work, data, etc):
    port = free_port()
    name = os.path.basename(agent)
    conf = os.path.join(work, f"{name}.conf")
    with open(conf, "w", encoding="utf-8") as out:
        out.write("\n".join([
            f"PidFile={work}/{name}.pid", f"LogFile={work}/{name}.log", "Server=127.0.0.1",
            "ListenIP=127.0.0.1", f"ListenPort={port}", "Hostname=bench", "Timeout=30",
            f"Include={work}/userparameter_oracle_tablespace.conf",
            *(line.format(work=work) for line in extra), ""]))
    process = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-euc", NAMESPACE,
                                "agent", data, etc, agent, *options, "-c", conf],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return process, port
        except OSError:
            time.sleep(0.2)
    process.kill()
    raise RuntimeError(f"{name} did not start listening")


def measure(agent, options, extra, work, data, etc, names, figures):
    process, port = start(agent, options, extra, work, data, etc)
    try:
        time.sleep(1)
        per_value = [f"oracle.tablespace.usage[{n},{f}]" for n in names for f in figures]
        per_value += [f"oracle.tablespace.detail[{n}]" for n in names] + REPORTS
        sample = per_value[:SAMPLE]
        before = tree_seconds(process.pid)
        ask(port, sample)
        old = (tree_seconds(process.pid) - before) * len(per_value) / len(sample)

        snapshot = [f"oracle.tablespace.snapshot[{f}]" for f in (*figures, "status")] + REPORTS
        assert len(json.loads(passive(port, snapshot[0]))["usage"]) == len(names)
        assert len(json.loads(passive(port, snapshot[len(figures)]))["status"]) == len(names)
        cycles, before, started = 0, tree_seconds(process.pid), time.monotonic()
        while cycles < 3 or (tree_seconds(process.pid) - before < 1 and time.monotonic() - started < 60):
            ask(port, snapshot)
            cycles += 1
        new = (tree_seconds(process.pid) - before) / cycles
        return len(per_value), len(sample), old, len(snapshot), new
    finally:
        process.terminate()
        process.wait(timeout=30)


def main(built, conf_in, *sizes):
    if os.geteuid() != 0:
        print("needs root for a private mount namespace")
        return 1
    sizes = [int(size) for size in sizes] or [50, 2000, 10000]
    work = tempfile.mkdtemp(prefix="agent_cpu.", dir="/var/tmp")
    try:
        os.chmod(work, 0o755)
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        for program in PROGRAMS:
            shutil.copy(os.path.join(built, program, program), bindir)
        with open(conf_in, encoding="utf-8") as source:
            conf = source.read().replace("@BINDIR@", bindir)
        with open(os.path.join(work, "userparameter_oracle_tablespace.conf"), "w", encoding="utf-8") as out:
            out.write(conf)
        etc = os.path.join(work, "etc")
        os.mkdir(etc)
        print("| tablespaces | agent | checks per cycle, per value | agent CPU per cycle, per value "
              "| checks per cycle, snapshot | agent CPU per cycle, snapshot |")
        print("|---:|---|---:|---:|---:|---:|")
        for size in sizes:
            data = os.path.join(work, f"data{size}")
            os.mkdir(data)
            os.chmod(data, 0o755)
            generate = os.path.join(built, "bench", "generate_report")
            for report, option in (("storeusage.csv", []), ("tablespace_info.csv", ["--info"])):
                with open(os.path.join(data, report), "wb") as out:
                    subprocess.run([generate, *option, str(size), "1"], stdout=out, check=True)
            listed = subprocess.run([os.path.join(HERE, "..", "scripts", "with-data-dir.sh"), data,
                                     os.path.join(bindir, "storelist")], capture_output=True, check=True)
            names = [e["{#TABLESPACE}"] for e in json.loads(listed.stdout)["data"]]
            names = [f'"{n}"' if any(c in n for c in ' ,]"') else n for n in names]
            for agent, options, extra in AGENTS:
                path = shutil.which(agent) or f"/usr/sbin/{agent}"
                if not os.path.exists(path):
                    print(f"| {size:,} | {agent} | not installed | | | |")
                    continue
                checks, sampled, old, snapshot_checks, new = measure(path, options, extra, work, data, etc, names,
                                                                     report_columns.words(built))
                scaled = "" if sampled == checks else f" (from {sampled:,})"
                print(f"| {size:,} | {agent} | {checks:,} | {old:.1f} s{scaled} | {snapshot_checks} | {new:.3f} s |",
                      flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
