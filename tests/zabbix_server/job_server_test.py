#!/usr/bin/python3
"""The report job and the template together on a real Zabbix server, 6.0 or 7.0.

The reports come from the real report job, run with the stand-in for
SQL*Plus (tests/oracle_job/sqlplus-standin, its "filesystem" database): the
autoextending data files of APP, IDX, LOAD and UNDO2 lie on a 64 MiB tmpfs
that this test mounts, BIG's on a 32 MiB one, each file as large as the
database says. The stack is the one of server_test.py (zabbix_stack.py:
PostgreSQL, zabbix_server, the frontend API and zabbix_agentd on free
loopback ports), with one host checked passively, its reports read every
5 s ({$ORACLE.TABLESPACE.INTERVAL}).

On the server:
  - TOTAL is what the tablespace has plus its file system's free space
    (LOAD: 8 MiB plus the room on the first file system; BIG: 16 MiB plus
    the room on the second), though its MAXBYTES is 32 GiB;
  - the first file system filled to 1 MiB left: run with TOTAL_LIMIT=maxbytes
    the job reports LOAD nearly empty and no problem opens (the full disk
    goes unseen: what the cap is for); run as installed, the one problem
    of the file system opens, naming the four tablespaces it caps (APP,
    IDX, LOAD, UNDO2), and none of theirs; filled to nothing, still that
    one alone; each within PROBLEM_WITHIN seconds of the job's run, by the
    host's own checks;
  - space freed and the job run again: it resolves within as long;
  - SYSTEM, whose own MAXBYTES binds (6.67 % free), still raises its own
    warning once its level is above that, and not once it has more free
    than the floor in bytes;
  - after every run, the values of the other tablespaces are those of the
    new report, newly collected;
  - then the host's only database: a primary that is mounted (ORA-01033)
    opens its problem after one run; down past the high limit, the high
    problem replaces it, and no other problem opens; mended, it resolves;
  - then two databases (ORACLE_SIDS): the second one down (the stand-in's
    login fails with ORA-01034): one failed run opens nothing, the second in
    a row its database-failed problem within as long, from the job's state
    report, while the first one's values stay current; mended, it resolves;
  - then four: beside the first, SALES, a container database CDB2 with
    four pluggable databases, and STBY, a mounted standby (STANDBY_SIDS).
    In one run SALES hangs past its share of the run (deaf to TERM, killed),
    CDB2's PDB2 has its keystore closed, PDB3 is open RESTRICTED and PDB4
    closed (MOUNTED): the run ends within RUN_TIMEOUT, a problem opens for
    each container, none for the standby, within PROBLEM_WITHIN seconds of
    the run, and for SALES after a second such run, while the first one's
    values stay current; mended, they resolve;
  - then the job stops running: its one problem opens once its state report
    is older than {$ORACLE.REPORT.AGE.MAX.WARN} (30 s here), and no
    stale-report or database problem; then the agent stops: its one problem
    opens after {$ORACLE.NODATA.PERIOD:"agent"} (10 s here), and none of the
    silence problems that depend on it; the agent started and the job run
    again, all resolve. The bounds: the period, plus the server's look at
    time-based triggers (every 30 s or so), plus slack.

Runs in a private mount namespace (a fresh /tmp, a data directory on
/tmp/oracle, a temporary /etc/zabbix, the two file systems), stops every
process it started by its pid. Exits 77 (skipped) without root or without
the packages (or the 7.0 root), unless CI is set, when a missing one is a
failure. TOTAL_LIMIT in the environment reaches the job's runs "as
installed": TOTAL_LIMIT=maxbytes makes this test fail, as a job without
the cap would.

    job_server_test.py BUILD_DIR SOURCE_DIR VERSION
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import zabbix_stack  # noqa: E402
from checks import check, expect, failures, finish  # noqa: E402
import zabbix_system  # noqa: E402
import report_columns  # noqa: E402

TEMPLATE_NAME = zabbix_stack.TEMPLATE_NAME
HOST = "oracle-db"
M = 1024 * 1024
MAXBYTES = 34359721984  # LOAD's file: MAXSIZE UNLIMITED of 8 KB blocks
# How soon after the job's run a problem opens or resolves: the host reads
# the reports every 5 s; the rest is the server's own work, and slack.
INTERVAL = "5s"
PROBLEM_WITHIN = 30
HOST_MACROS = {
    "{$ORACLE.TABLESPACE.INTERVAL}": INTERVAL,
    "{$ORACLE.DATA.OWNER}": "root",
    "{$ORACLE.TABLESPACE.NOT_MATCHES}": "^(SALES|CDB2|STBY):",
    # SYSTEM is 6.67 % free in the stand-in's database, all of it there is.
    '{$ORACLE.TABLESPACE.PFREE.HIGH:"SYSTEM"}': "5",
    '{$ORACLE.TABLESPACE.PFREE.WARN:"SYSTEM"}': "5",
}
# The one problem of the first file system once it caps its tablespaces
# (its path is the test's).
STORAGE = "Oracle storage {} of ORCL: less than 20% and 5G free, capping APP, IDX, LOAD, UNDO2"
SYSTEM_WARNING = "Tablespace SYSTEM: less than 10% and 1G free"
# The 7.0 template keeps a total or a status only when it changes (and
# once an hour): those are compared, not asked to be new.
KEPT_ON_CHANGE = re.compile(r"^oracle\.tablespace\.(detail\[.*\]|usage\[.*,total\])$")


def room(directory):
    """The bytes free to an unprivileged user in the directory's file system."""
    fs = os.statvfs(directory)
    return fs.f_bavail * fs.f_frsize


def leave(directory, left):
    """Fills the directory's file system until left bytes are left."""
    with open(os.path.join(directory, "filler"), "ab") as filler:
        filler.write(b"\0" * (room(directory) - left))


def await_true(stack, label, predicate, timeout, ask=None):
    """Calls predicate every second (after ask, every 5 s) until it returns True;
    a failed check with its last answer after timeout seconds. The seconds it took."""
    started = time.monotonic()
    asked, last = None, None
    while time.monotonic() < started + timeout:
        stack.check_alive()
        if ask and (asked is None or time.monotonic() - asked > 5):
            ask()
            asked = time.monotonic()
        time.sleep(1)
        last = predicate()
        if last is True:
            break
    took = time.monotonic() - started
    check(f"{label} (in {took:.0f} s, at most {timeout})", last is True, f"still {last!r}")
    return took if last is True else None


class Job:
    """The report job, as built, with the stand-in for SQL*Plus, on the namespace's /tmp/oracle."""

    def __init__(self, work, built, source, storage):
        self.home = os.path.join(work, "job")
        for sub in ("bin", "sql", "lib"):
            os.makedirs(os.path.join(self.home, sub))
        shutil.copy(os.path.join(built, "oracle_job", "oracle-tablespace-reports"), os.path.join(self.home, "bin"))
        shutil.copy(os.path.join(source, "tests", "oracle_job", "sqlplus-standin"),
                    os.path.join(self.home, "bin", "sqlplus"))
        for name in os.listdir(os.path.join(source, "oracle_job", "sql")):
            shutil.copy(os.path.join(source, "oracle_job", "sql", name), os.path.join(self.home, "sql"))
        shutil.copy(os.path.join(built, "reportjob", "reportjob"), os.path.join(self.home, "lib"))
        self.storage = storage

    def run(self, **settings):
        """Runs the job; its exit status and what it said."""
        environment = {
            "PATH": f"{self.home}/bin:/usr/bin:/bin", "ORACLE_SID": "ORCL",
            "ORACLE_REPORTS_SQL_DIR": os.path.join(self.home, "sql"),
            "ORACLE_REPORTS_PROGRAM_DIR": os.path.join(self.home, "lib"),
            "ORACLE_REPORTS_SETTINGS": os.path.join(self.home, "settings"),
            "ORATAB": os.path.join(self.home, "oratab"),
            "STANDIN_SCENARIO": "filesystem", "STANDIN_STORAGE": " ".join(self.storage),
            # the database's files are this host's: the job caps by its file systems
            "STANDIN_HOST_NAME": socket.gethostname()}
        if "TOTAL_LIMIT" in os.environ:
            environment["TOTAL_LIMIT"] = os.environ["TOTAL_LIMIT"]
        environment.update(settings)
        result = subprocess.run(["oracle-tablespace-reports"], env=environment, capture_output=True, text=True,
                                timeout=300)
        return result.returncode, result.stderr


class Host:
    """The monitored host through the API."""

    def __init__(self, stack, api, hostid):
        self.stack, self.api, self.hostid = stack, api, hostid
        self.told = False

    def items(self):
        return {item["key_"]: item for item in self.api.call("item.get", {
            "hostids": self.hostid, "output": ["itemid", "key_", "lastvalue", "lastclock", "lastns", "state",
                                               "error", "value_type", "type", "master_itemid"]})}

    def problems(self):
        return sorted(p["name"] for p in self.api.call("problem.get", {"hostids": self.hostid, "output": ["name"]}))

    def free_space_problems(self):
        """The free-space problems; a failed check if any other problem is
        open but a forecast (a free percentage that falls, as the
        tablespaces sharing a file system that fills do, opens one: the
        forecast fits its line through the seconds of this test)."""
        problems = self.problems()
        others = [p for p in problems if " less than " not in p and " predicted to run out " not in p]
        if others and not self.told:
            self.told = check("no problem but the free-space ones and forecasts", False, others) or True
        return [p for p in problems if " less than " in p]

    def check_now(self):
        """Asks for checks at once of every item the agent answers."""
        ids = [item["itemid"] for item in self.items().values() if item["type"] != "18"]
        if ids:
            self.api.call("task.create", [{"type": 6, "request": {"itemid": i}} for i in ids])


def tablespace_items(items, names):
    """The discovered items of the tablespaces named: key -> (name, item)."""
    found = {}
    for key, item in items.items():
        match = re.match(r"^oracle\.tablespace\.(?:usage|detail)\[([^,\]]+)", key)
        if match and match.group(1) in names:
            found[key] = (match.group(1), item)
    return found


def expected_value(bin_dir, key):
    """What the program prints for the item's key, from the report in place."""
    match = re.match(r"^oracle\.tablespace\.usage\[([^,]+),(\w+)\]$", key)
    if match:
        return zabbix_stack.program_output(bin_dir, "storeusage", match.group(1), match.group(2))
    return zabbix_stack.program_output(bin_dir, "storedetail",
                                       re.match(r"^oracle\.tablespace\.detail\[(.+)\]$", key).group(1))


def current(host, names, since, version):
    """A predicate: the items of the tablespaces named hold the report's
    values, collected after since (on 7.0 the total and status once they
    equal it: it keeps them only when they change)."""
    def holds():
        stale = []
        for key, (_, item) in sorted(tablespace_items(host.items(), names).items()):
            newer = (int(item["lastclock"]), int(item["lastns"])) > since
            kept = zabbix_stack.since(version, "7.0") and KEPT_ON_CHANGE.match(key)
            expected = expected_value(host.stack.bin, key)
            if item["state"] != "0" or not zabbix_stack.same_value(item, expected) or not (newer or kept):
                stale.append((key, item["lastvalue"], expected, item["error"]))
        return True if not stale and len(tablespace_items(host.items(), names)) == \
            (len(report_columns.figures(host.stack.built)) + 1) * len(names) else stale
    return holds


def report_names(data_dir):
    with open(os.path.join(data_dir, "storeusage.csv"), encoding="utf-8") as report:
        return sorted(line.split(",")[0].strip('"') for line in report.read().splitlines()[2:])


def scenario(stack, api, job, template_source, fs1, fs2):
    imported = api.call("configuration.import", {"format": "yaml", "source": template_source,
                                                 "rules": zabbix_stack.import_rules(stack.version)})
    check("the template imports", imported is True, imported)
    templateid = api.call("template.get", {"filter": {"host": TEMPLATE_NAME}, "output": ["templateid"]})[0][
        "templateid"]
    hostid = zabbix_stack.create_host(stack, api, HOST, templateid, HOST_MACROS)
    host = Host(stack, api, hostid)

    # 1. Room on both file systems: TOTAL is what each has plus that room.
    since = zabbix_stack.stamp()
    status, said = job.run()
    check("the job succeeds on the stand-in database (status 0)", status == 0, said)
    names = report_names(stack.data_dir)
    check("its report holds LOAD and BIG", "LOAD" in names and "BIG" in names, names)
    others = [name for name in names if name != "LOAD"]
    rule = api.call("discoveryrule.get", {"hostids": hostid, "output": ["itemid"],
                                          "filter": {"key_": "oracle.tablespace.discovery"}})[0]["itemid"]

    def discovered():
        found = sorted({name for name, _ in tablespace_items(host.items(), names).values()})
        return True if found == names else found
    await_true(stack, f"discovery creates the items of the job's {len(names)} tablespaces", discovered, 60,
               ask=lambda: api.call("task.create", [{"type": 6, "request": {"itemid": rule}}]))
    stack.reload_configuration()
    await_true(stack, "every tablespace's values are the report's", current(host, names, since, stack.version),
               60, ask=host.check_now)
    items = host.items()
    room1, room2 = room(fs1), room(fs2)
    expect(f"on the server, LOAD's total is its 8 MiB plus the {room1 // M} MiB free on its file system",
           str(8 * M + room1), items["oracle.tablespace.usage[LOAD,total]"]["lastvalue"])
    expect(f"and BIG's its 16 MiB plus the {room2 // M} MiB free on its own",
           str(16 * M + room2), items["oracle.tablespace.usage[BIG,total]"]["lastvalue"])
    check("no problem", host.problems() == [], host.problems())

    def run(label, expect_problems, **settings):
        """Runs the job; waits, without asking, for the problems to be
        expect_problems and every other tablespace's values current."""
        since = zabbix_stack.stamp()
        status, said = job.run(**settings)
        check(f"{label}: the job succeeds", status == 0, said)
        await_true(stack, f"{label}: the free-space problems are {expect_problems or 'none'}",
                   lambda: True if host.free_space_problems() == expect_problems else host.free_space_problems(),
                   PROBLEM_WITHIN)
        await_true(stack, f"{label}: the other tablespaces' values are the new report's",
                   current(host, others, since, stack.version), PROBLEM_WITHIN)
        return since

    def load(metric):
        return host.items()[f"oracle.tablespace.usage[LOAD,{metric}]"]

    # 2. The first file system filled to 1 MiB left (MAXBYTES 32 GiB away).
    # Without the cap, LOAD looks nearly empty: no problem.
    leave(fs1, M)
    since = zabbix_stack.stamp()
    status, said = job.run(TOTAL_LIMIT="maxbytes")
    check("1 MiB left, TOTAL_LIMIT=maxbytes: the job succeeds", status == 0, said)
    await_true(stack, "1 MiB left, TOTAL_LIMIT=maxbytes: LOAD's total on the server is its MAXBYTES",
               lambda: True if (int(load("pctfree")["lastclock"]), int(load("pctfree")["lastns"])) > since and
               load("total")["lastvalue"] == str(MAXBYTES) else (load("total")["lastvalue"], load("pctfree")),
               PROBLEM_WITHIN)
    time.sleep(3)
    check("and no free-space problem opens: the full file system goes unseen", host.free_space_problems() == [],
          host.problems())

    # 3. The job as installed: LOAD's total is what the storage allows, and
    # the file system that caps it and three others raises one problem for
    # them all (LOAD, below its levels, none of its own).
    run("1 MiB left", [STORAGE.format(fs1)])
    expect("1 MiB left: LOAD's total is its 8 MiB plus 1 MiB", str(9 * M), load("total")["lastvalue"])
    expect("1 MiB left: its free, in %", "16.67", load("pctfree")["lastvalue"])
    expect("1 MiB left: its limit is the storage's", "storage",
           host.items()["oracle.tablespace.limit[LOAD]"]["lastvalue"])
    expect("1 MiB left: the file system's free bytes on the server", str(M),
           host.items()[f"oracle.storage.free[ORCL,{fs1}]"]["lastvalue"])
    leave(fs1, 0)
    run("nothing left", [STORAGE.format(fs1)])
    expect("nothing left: LOAD's total is its 8 MiB", str(8 * M), load("total")["lastvalue"])
    expect("nothing left: its free, in %", "6.25", load("pctfree")["lastvalue"])

    # 4. Space freed.
    os.remove(os.path.join(fs1, "filler"))
    run("space freed", [])
    expect("space freed: LOAD's total is back to its 8 MiB plus the room", str(8 * M + room(fs1)),
           load("total")["lastvalue"])

    # 5. A tablespace whose own limit binds keeps its own problem: SYSTEM
    # (6.67 % free of its MAXBYTES) with its warning level at 10 %; then
    # with a floor below its 50 MiB free, none.
    expect("SYSTEM's limit is its MAXBYTES", "maxbytes", host.items()["oracle.tablespace.limit[SYSTEM]"]["lastvalue"])
    warn = '{$ORACLE.TABLESPACE.PFREE.WARN:"SYSTEM"}'
    ids = {m["macro"]: m["hostmacroid"] for m in api.call("usermacro.get", {"hostids": hostid,
                                                                           "output": ["macro", "hostmacroid"]})}
    api.call("usermacro.update", {"hostmacroid": ids[warn], "value": "10"})
    stack.reload_configuration()
    await_true(stack, "SYSTEM below its level: its own warning opens",
               lambda: True if host.free_space_problems() == [SYSTEM_WARNING] else host.free_space_problems(),
               PROBLEM_WITHIN)
    floor = api.call("usermacro.create", {"hostid": hostid, "macro": '{$ORACLE.TABLESPACE.FREE.MIN:"SYSTEM"}',
                                          "value": "10M"})["hostmacroids"]
    stack.reload_configuration()
    await_true(stack, "SYSTEM with more free than its floor in bytes: it resolves",
               lambda: True if host.free_space_problems() == [] else host.free_space_problems(), PROBLEM_WITHIN)
    api.call("usermacro.delete", floor)
    api.call("usermacro.update", {"hostmacroid": ids[warn], "value": HOST_MACROS[warn]})
    stack.reload_configuration()
    return host


def two_databases(stack, api, host, job):
    """A second database beside the first: both read, the second down, then mended.

    ORCL=- keeps the first one's names, and its items; the second one's
    tablespaces are not discovered ({$ORACLE.TABLESPACE.NOT_MATCHES})."""
    sids = "ORCL=- SALES"
    up, down = "ORCL=filesystem SALES=noncdb", "ORCL=filesystem SALES=down"
    failed = failed_problem("SALES")

    def state(database):
        item = host.items().get(f"oracle.database.state[{database}]")
        return item["lastvalue"] if item else None

    since = zabbix_stack.stamp()
    status, said = job.run(ORACLE_SIDS=sids, STANDIN_SCENARIO=up)
    check("two databases: the job succeeds", status == 0, said)
    names = [name for name in report_names(stack.data_dir) if not name.startswith("SALES:")]
    await_true(stack, "two databases: both are discovered, each read",
               lambda: True if (state("ORCL"), state("SALES")) == ("OK", "OK") else (state("ORCL"), state("SALES")),
               60, ask=host.check_now)
    await_true(stack, "two databases: the first one's values are the new report's",
               current(host, names, since, stack.version), PROBLEM_WITHIN)

    status, said = job.run(ORACLE_SIDS=sids, STANDIN_SCENARIO=down)
    check("the second one down: the job fails (status 1), saying why",
          status == 1 and "database SALES: SQL*Plus failed" in said and "ORA-01034" in said, (status, said))
    await_true(stack, "one failed run: SALES is FAILED, and no problem opens",
               lambda: True if (state("SALES"), host.problems()) == ("FAILED", []) else (state("SALES"), host.problems()),
               PROBLEM_WITHIN)
    time.sleep(1.1)  # the next run starts in another second
    since = zabbix_stack.stamp()
    status, said = job.run(ORACLE_SIDS=sids, STANDIN_SCENARIO=down)
    check("the second run with it down fails too", status == 1, said)
    await_true(stack, "the second failed run in a row: its problem opens, and only it, without asking",
               lambda: True if host.problems() == [failed] else host.problems(), PROBLEM_WITHIN)
    reason = host.items()["oracle.database.reason[SALES]"]["lastvalue"]
    check("its reason is the login's error", "ORA-01034: ORACLE not available" in reason, reason)
    await_true(stack, "the second one down: the first one's values are the new report's",
               current(host, names, since, stack.version), PROBLEM_WITHIN)

    since = zabbix_stack.stamp()
    status, said = job.run(ORACLE_SIDS=sids, STANDIN_SCENARIO=up)
    check("mended: the job succeeds", status == 0, said)
    await_true(stack, "mended: the problem resolves",
               lambda: True if host.problems() == [] else host.problems(), PROBLEM_WITHIN)
    await_true(stack, "mended: the first one's values are the new report's",
               current(host, names, since, stack.version), PROBLEM_WITHIN)


def failed_problem(database):
    return (f"Oracle database {database}: cannot be read (failed twice in a row, or once for a reason ORA-01033 "
            "names, or not read for more than 1h)")


def only_database(stack, api, host, job):
    """The host's only database: read, then a primary that is mounted (ORA-01033;
    the job reads its role through SYSDG): its one problem within one run;
    then down (ORA-01034) past {$ORACLE.DATABASE.READ.AGE.MAX.HIGH} (60 s
    here): the high problem in the average one's place, and no other
    problem of any kind; mended, it resolves."""
    def others():
        return sorted(p for p in host.problems() if " predicted to run out " not in p)

    status, said = job.run()
    check("one database: the job reads it", status == 0, said)
    await_true(stack, "one database: no problem", lambda: True if others() == [] else others(), PROBLEM_WITHIN)
    read = time.monotonic()
    status, said = job.run(STANDIN_SCENARIO="ORCL=mountedprimary")
    check("the primary mounted: the job fails (status 1), saying so",
          status == 1 and "ORA-01033" in said and "the primary database is MOUNTED, not open" in said, (status, said))
    await_true(stack, "the primary mounted: its problem opens after this one run, and nothing else",
               lambda: True if others() == [failed_problem("ORCL")] else others(), PROBLEM_WITHIN)
    reason = host.items()["oracle.database.reason[ORCL]"]["lastvalue"]
    check("its reason says why", "the primary database is MOUNTED, not open" in reason, reason)
    macro = api.call("usermacro.create", {"hostid": host.hostid, "macro": '{$ORACLE.DATABASE.READ.AGE.MAX.HIGH:"ORCL"}',
                                          "value": "60s"})["hostmacroids"][0]
    stack.reload_configuration()
    high = "Oracle database ORCL: not read for more than 60s"

    ran = [time.monotonic()]

    def escalated():
        if time.monotonic() - ran[0] > 10:  # a run every 10 s, as a timer would
            job.run(STANDIN_SCENARIO="ORCL=down")
            ran[0] = time.monotonic()
        return True if time.monotonic() - read > 60 and others() == [high] else others()
    await_true(stack, "down past the high limit, the job still running: the high problem in the average one's place, "
               "one problem in all", escalated, 60 + PROBLEM_WITHIN + 30)
    status, said = job.run()
    check("mended: the job reads it", status == 0, said)
    await_true(stack, "mended: it resolves", lambda: True if others() == [] else others(), PROBLEM_WITHIN)
    api.call("usermacro.delete", [macro])
    stack.reload_configuration()


def database_problems(host):
    return sorted(p for p in host.problems() if p.startswith(("Oracle database", "Oracle container")))


def falling_out(stack, api, host, job):
    """Four databases: a second one hung past its share of the run, three
    pluggable databases out of the reports, a mounted standby; then mended.

    Discovered healthy first, as they are when the template meets them."""
    sids = "ORCL=- SALES CDB2 STBY"
    settings = {"ORACLE_SIDS": sids, "STANDBY_SIDS": "STBY", "RUN_TIMEOUT": "25"}
    healthy = "ORCL=filesystem SALES=noncdb CDB2=pdbs STBY=standby"
    trouble = "ORCL=filesystem SALES=deaf CDB2=pdbtrouble STBY=standby"
    names = [name for name in report_names(stack.data_dir) if ":" not in name]
    wanted = {"oracle.database.state[ORCL]": "OK", "oracle.database.state[SALES]": "OK",
              "oracle.database.state[CDB2]": "OK", "oracle.database.state[STBY]": "SKIPPED",
              **{f"oracle.container.state[CDB2,PDB{n}]": "READ WRITE" for n in range(1, 5)}}

    def states():
        items = host.items()
        found = {key: items[key]["lastvalue"] if key in items else None for key in wanted}
        return True if found == wanted else found

    def run(label, scenario, status_wanted, problems, said=""):
        since = zabbix_stack.stamp()
        started = time.monotonic()
        status, stderr = job.run(STANDIN_SCENARIO=scenario, **settings)
        took = time.monotonic() - started
        check(f"{label}: the job's status is {status_wanted}{', saying ' + said if said else ''}",
              status == status_wanted and said in stderr, (status, stderr))
        check(f"{label}: the run ends within RUN_TIMEOUT (took {took:.0f} s of 25)", took < 25, took)
        await_true(stack, f"{label}: the database and container problems are {problems or 'none'}",
                   lambda: True if database_problems(host) == problems else database_problems(host),
                   PROBLEM_WITHIN)
        await_true(stack, f"{label}: the first one's values are the new report's",
                   current(host, names, since, stack.version), PROBLEM_WITHIN)

    status, said = job.run(STANDIN_SCENARIO=healthy, **settings)
    check("four databases: the job succeeds, the standby skipped", status == 0, said)
    await_true(stack, "four databases: each is discovered, CDB2's four containers too, the standby SKIPPED",
               states, 60, ask=host.check_now)
    await_true(stack, "four databases: no database or container problem",
               lambda: True if database_problems(host) == [] else database_problems(host), PROBLEM_WITHIN)
    containers = [f"Oracle container CDB2:PDB{n} is {state} (expected: ^READ WRITE$)"
                  for n, state in ((2, "FAILED"), (3, "READ WRITE RESTRICTED"), (4, "MOUNTED"))]
    run("SALES hung, PDB2's keystore closed, PDB3 RESTRICTED, PDB4 closed", trouble, 1, containers,
        "database SALES: SQL*Plus failed (status 137): no answer within ")
    time.sleep(1.1)  # the next run starts in another second
    run("the same again: SALES failed in two runs in a row", trouble, 1,
        containers + [failed_problem("SALES")],
        "database SALES: SQL*Plus failed (status 137): no answer within ")
    reason = host.items()["oracle.container.reason[CDB2,PDB2]"]["lastvalue"]
    check("PDB2's reason is the keystore's error", "ORA-28365: wallet is not open" in reason, reason)
    check("the standby is still SKIPPED, raising nothing",
          host.items()["oracle.database.state[STBY]"]["lastvalue"] == "SKIPPED", host.items()["oracle.database.state[STBY]"])
    run("mended", healthy, 0, [])


# Short periods for the silence at the end: the job dead after 30 s, the agent
# silent after 10 s, the template's keys after 20 s, an item after 30 s.
SHORT = {"{$ORACLE.REPORT.AGE.MAX.WARN}": "30s", "{$ORACLE.NODATA.PERIOD}": "30s",
         '{$ORACLE.NODATA.PERIOD:"keys"}': "20s", '{$ORACLE.NODATA.PERIOD:"agent"}': "10s"}
# How soon such a problem opens after its period: the server looks at
# time-based triggers every 30 s or so; the rest is slack.
SILENCE_WITHIN = 90


def silence(stack, api, host, job):
    """The job stops running, then the agent stops; then both come back."""
    macros = api.call("usermacro.create", [{"hostid": host.hostid, "macro": m, "value": v}
                                           for m, v in SHORT.items()])["hostmacroids"]
    stack.reload_configuration()
    ran = time.monotonic()  # before the reports are written
    status, said = job.run()
    check("the job runs, then stops running", status == 0, said)
    stale = ["Oracle report job: no run for more than 30s"]

    def others(expected):
        return sorted(p for p in host.problems() if p not in expected and " predicted to run out " not in p)
    took = await_true(stack, "the job stops: its one problem, no stale-report or database problem",
                      lambda: True if others([]) == stale else others([]), 30 + SILENCE_WITHIN)
    if took is not None:
        check(f"not before they are 30 s old (after {time.monotonic() - ran:.0f} s)", time.monotonic() - ran >= 30)
    nodata = ["Oracle database host: the agent has not answered for 10s"]
    stack.stop("zabbix_agentd")
    stopped = time.monotonic()
    await_true(stack, "the agent stops: its one problem, and none of the silence problems that depend on it once "
               "their periods have passed",
               lambda: True if others(stale) == nodata and time.monotonic() - stopped > 45 else others(stale),
               45 + SILENCE_WITHIN)
    stack.restart_agent()
    status, said = job.run()
    check("the agent back, the job runs again", status == 0, said)
    await_true(stack, "and every problem resolves",
               lambda: True if others([]) == [] else others([]), SILENCE_WITHIN)
    api.call("usermacro.delete", macros)
    stack.reload_configuration()


def main(built, source, version):
    status = zabbix_stack.enter_namespace(version, __file__, [built, source, version], "JOB_SERVER_TEST_NAMESPACE")
    if status is not None:
        return status

    zabbix_dir = os.path.join(source, "zabbix")
    with open(zabbix_stack.template_files(zabbix_dir, version)[0], encoding="utf-8") as text:
        template_source = text.read()
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="job_server_test.", dir="/var/tmp")
    stack = system = None
    mounted = []
    try:
        system = zabbix_system.system(version, work, binds=[work])
        print(f"     Zabbix {version} from {system.where}", flush=True)
        conf_in = os.path.join(zabbix_dir, "userparameter_oracle_tablespace.conf.in")
        stack = zabbix_stack.mounted_stack(work, built, conf_in, system)
        # The data files: APP (8 + 8 + 4 MiB), IDX (4), LOAD (8), UNDO2 (8)
        # on the first file system, BIG (16) on the second.
        fs1, fs2 = os.path.join(work, "fs1"), os.path.join(work, "fs2")
        for directory, size, files in ((fs1, "64m", (("app01", 8), ("app02", 8), ("app03", 4), ("idx01", 4),
                                                      ("load01", 8), ("undo2", 8))),
                                       (fs2, "32m", (("big", 16),))):
            os.mkdir(directory)
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=755", "tmpfs", directory], check=True)
            mounted.append(directory)
            for name, mib in files:
                with open(os.path.join(directory, f"{name}.dbf"), "wb") as data_file:
                    data_file.write(b"\0" * (mib * M))
        job = Job(work, built, source, [fs1, fs2])

        stack.start_database()
        stack.start_server()
        api = stack.start_frontend()
        stack.start_agent(HOST)
        print(f"     the stack is up after {time.monotonic() - started:.0f} s", flush=True)
        host = scenario(stack, api, job, template_source, fs1, fs2)
        for step in (two_databases, only_database, falling_out, silence):
            if not failures:
                step(stack, api, host, job)
                print(f"     {step.__name__} done after {time.monotonic() - started:.0f} s", flush=True)
    except Exception as error:  # report, then stop everything below
        check("the scenario runs to its end", False, repr(error))
        zabbix_stack.print_log_tails(work, ("server/zabbix_server.log", "agent/zabbix_agentd.log"))
    finally:
        if stack:
            stack.stop()
        for directory in mounted:
            subprocess.run(["umount", directory], timeout=60)
        zabbix_system.remove_work(work, system)
    return finish(f" in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
