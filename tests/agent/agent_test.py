#!/usr/bin/python3
"""The shipped agent configuration in Debian's real Zabbix agent and agent 2,
of Zabbix 6.0 (this machine's) or 7.0 (chrooted in the Debian 13 root of
scripts/zabbix7-root.sh, tests/support/zabbix_system.py).

Each agent includes userparameter_oracle_tablespace.conf with the built
programs and runs with fixture reports bound on /tmp/oracle in a private
mount namespace. Every key is asked through `-t` and through the running
agent on a loopback port with a passive check; each answer must be what the
program prints, less the trailing line feed. Exits 77 (skipped) without
root or without either agent (or the 7.0 root); an agent that is not
installed is skipped.

    agent_test.py BUILD_DIR USERPARAMETER_CONF_IN VERSION
"""
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_DATA_DIR = os.path.join(HERE, "..", "..", "scripts", "with-data-dir.sh")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checks import expect, finish  # noqa: E402
from loopback import free_port  # noqa: E402
import zabbix_system  # noqa: E402
import report_columns  # noqa: E402
PROGRAMS = ("storelist", "storeusage", "storedetail", "reportcell", "storesnapshot", "storestates")

# The usage report's records: the name as the spool pads it, the figures of
# GIVEN (the others of the figure table are 0).
GIVEN = ("used", "free", "total", "pctfree")
USAGE_RECORDS = {
    "SYSTEM          ": (734003200, 52428800, 786432000, "6.67"),
    "USERS           ": (5242880, 5242880, 10485760, "50.00"),
    "\"A B           \"": (1, 2, 3, "66.67"),
}
INFO_RECORDS = (
    "PERMANENT,SYSTEM          ,ONLINE\n"
    "PERMANENT,USERS           ,READ ONLY\n"
)


def usage(built):
    """The usage report, after the blank line that a spool starts with."""
    return "\n" + report_columns.heading(built, "usage", [16]) + "".join(
        report_columns.usage_record(built, name, dict(zip(GIVEN, figures)), __file__)
        for name, figures in USAGE_RECORDS.items())


DATAFILES = "DATAFILES\n---------\n        7\n"
DATABASES = (
    "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON\n"
    "\"ORCL\",\"\",\"OK\",0,1765843200,\"\"\n"
    "\"ORCL\",\"PDB2\",\"MOUNTED\",3600,1765839600,\"PDB2 is MOUNTED on ORCL2\"\n"
)

def write(path, text, mode=0o644):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    os.chmod(path, mode)


def with_data(fixture, *command):
    """The command line that runs command with fixture on /tmp/oracle (chrooted for 7.0)."""
    return [WITH_DATA_DIR, *(["--root", chroot.root] if chroot else []), fixture, *command]


def in_data(fixture, *command, **options):
    return subprocess.run(with_data(fixture, *command), capture_output=True, **options)


def program_line(work, fixture, program, *arguments):
    """What the program prints, less the line feed that ends it."""
    result = in_data(fixture, os.path.join(work, "bin", program), *arguments)
    assert result.returncode == 0 and result.stderr == b"", result
    return result.stdout.decode("utf-8").removesuffix("\n")


def test_mode(agent, conf, fixture, key):
    """`AGENT -t KEY`: the value, or the error of an unsupported key."""
    result = in_data(fixture, agent, "-c", conf, "-t", key, text=True)
    match = re.match(r"^(.*?)\s+\[(\w)\|(.*)\]\n?$", result.stdout, re.S)
    assert match, result
    return match.group(2), match.group(3)


def passive(port, key):
    """One passive check: the value, or (None, error) for an unsupported key."""
    request = key.encode("utf-8")
    with socket.create_connection(("127.0.0.1", port), timeout=15) as connection:
        connection.sendall(b"ZBXD\x01" + struct.pack("<II", len(request), 0) + request)
        reply = b""
        while chunk := connection.recv(65536):
            reply += chunk
    assert reply[:4] == b"ZBXD", reply
    length = struct.unpack("<I", reply[5:9])[0]
    data = reply[13:13 + length].decode("utf-8")
    if data.startswith("ZBX_NOTSUPPORTED"):
        return None, data.split("\0", 1)[-1]
    return data, None


def start_agent(program, conf, fixture, port):
    foreground = ["-f"] if program.endswith("zabbix_agentd") else []
    agent = subprocess.Popen(with_data(fixture, program, *foreground, "-c", conf),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return agent
        except OSError:
            time.sleep(0.2)
    agent.kill()
    raise RuntimeError("the agent did not start listening")


# Each agent: its program, the letter its -t output gives a value, and the
# lines its configuration needs beyond the common ones.
AGENTS = [
    ("zabbix_agentd", "t", ["StartAgents=2", "AllowRoot=1"]),
    ("zabbix_agent2", "s", ["ControlSocket={work}/agent2.sock"]),
]


def version_of(program):
    """The version line the agent prints."""
    command = [program, "-V"]
    result = subprocess.run(chroot.command(command) if chroot else command, capture_output=True, text=True,
                            timeout=30)
    return result.stdout.splitlines()[0] if result.stdout else result.stderr.strip()


def run_agent(program, letter, extra, work, fixtures, cases):
    name = os.path.basename(program)
    port = free_port()
    conf = os.path.join(work, f"{name}.conf")
    write(conf, "\n".join([
        f"PidFile={work}/{name}.pid",
        f"LogFile={work}/{name}.log",
        "Server=127.0.0.1",
        "ListenIP=127.0.0.1",
        f"ListenPort={port}",
        "Hostname=agent-test",
        "Timeout=10",
        f"Include={work}/userparameter_oracle_tablespace.conf",
        # A program that is not there: what the template's failure check
        # must catch (the agent file left behind by a removed package).
        f"UserParameter=oracle.gone,{work}/gone/storeusage 'USERS' 'used'",
        *(line.format(work=work) for line in extra),
        "",
    ]))

    for fixture, key, (program_name, *arguments) in cases:
        expected = program_line(work, fixtures[fixture], program_name, *arguments)
        kind, value = test_mode(program, conf, fixtures[fixture], key)
        expect(f"{name} -t {key} ({fixture})", (letter, expected), (kind, value))

    kind, value = test_mode(program, conf, fixtures["good"], "oracle.gone")
    expect(f"{name} -t of a missing program gives the shell's line as a value", (letter, True),
          (kind, bool(re.fullmatch(r"sh: .*storeusage: not found", value))))

    refused = "oracle.tablespace.usage[US$ERS,used]"
    kind, value = test_mode(program, conf, fixtures["good"], refused)
    expect(f"{name} -t {refused} is refused", ("m", True), (kind, "not allowed" in value.lower()))

    print(f"     {version_of(program)}")
    for fixture in ("good", "missing", "malformed"):
        agent = start_agent(program, conf, fixtures[fixture], port)
        try:
            for case_fixture, key, (program_name, *arguments) in cases:
                if case_fixture != fixture:
                    continue
                expected = program_line(work, fixtures[fixture], program_name, *arguments)
                expect(f"{name} passive {key} ({fixture})", (expected, None), passive(port, key))
            if fixture == "good":
                value, error = passive(port, "oracle.tablespace.discovery")
                assert value is not None, error
                names = [element["{#TABLESPACE}"] for element in json.loads(value)["data"]]
                expect(f"{name}: the discovery document as JSON", ["SYSTEM", "USERS", "A B"], names)
                value, error = passive(port, "oracle.tablespace.snapshot")
                assert value is not None, error
                snapshot = json.loads(value)
                expect(f"{name}: the snapshot as JSON", (["SYSTEM", "USERS", "A B"], "66.67", "READ ONLY"),
                      (list(snapshot["usage"]), snapshot["usage"]["A B"]["pctfree"], snapshot["status"]["USERS"]))
                value, error = passive(port, "oracle.tablespace.snapshot[pctfree]")
                expect(f"{name}: the pctfree part as JSON", {"SYSTEM": "6.67", "USERS": "50.00", "A B": "66.67"},
                      json.loads(value or "null"))
                value, error = passive(port, refused)
                expect(f"{name} passive {refused} is refused", (None, True),
                      (value, error is not None and "not allowed" in error.lower()))
        finally:
            agent.terminate()
            agent.wait(timeout=30)
            time.sleep(0.5)


def main(built, conf_in, version):
    global chroot
    if os.geteuid() != 0:
        print("needs root for a private mount namespace")
        return 77
    why = zabbix_system.unavailable(version)
    if why:
        print(f"Zabbix {version}: {why}")
        return 1 if os.environ.get("CI") else 77
    if version != "6.0" and os.environ.get("AGENT_TEST_NAMESPACE") != "1":
        os.environ["AGENT_TEST_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__), built, conf_in, version])

    work = tempfile.mkdtemp(prefix="agent_test.", dir="/var/tmp")
    system = None
    try:
        os.chmod(work, 0o755)
        system = zabbix_system.system(version, work, binds=[work])
        chroot = system if version != "6.0" else None
        agents = [(f"/usr/sbin/{program}", letter, extra) for program, letter, extra in AGENTS]
        if not chroot:
            agents = [(shutil.which(os.path.basename(program)) or program, letter, extra)
                      for program, letter, extra in agents]
        agents = [agent for agent in agents if os.path.exists(system.path(agent[0]))]
        for program, _, _ in AGENTS:
            if not any(os.path.basename(agent[0]) == program for agent in agents):
                print(f"{program} {version} is not installed ({system.where}): skipped")
        if not agents:
            return 1 if os.environ.get("CI") else 77
        print(f"Zabbix {version} agents from {system.where}")
        os.mkdir(os.path.join(work, "bin"))
        for program in PROGRAMS:
            shutil.copy(os.path.join(built, program, program), os.path.join(work, "bin"))
        with open(conf_in, encoding="utf-8") as template:
            userparameters = template.read().replace("@BINDIR@", os.path.join(work, "bin"))
        write(os.path.join(work, "userparameter_oracle_tablespace.conf"), userparameters)

        fixtures = {}
        for name, files in {
            "good": {"storeusage.csv": usage(built),
                     "tablespace_info.csv": report_columns.heading(built, "info", [9, 16]) + INFO_RECORDS,
                     "datafiles.csv": DATAFILES, "databases.csv": DATABASES},
            "malformed": {"storeusage.csv": usage(built) + "TEMP,1,2,3\n", "tablespace_info.csv": "a\"b\n",
                          "databases.csv": DATABASES + "\"SALES\",\"\"\n"},
            "missing": {},
        }.items():
            fixtures[name] = os.path.join(work, name)
            os.mkdir(fixtures[name], 0o755)
            for file, text in files.items():
                write(os.path.join(fixtures[name], file), text)

        cases = [  # fixture, key, program and arguments
            ("good", "oracle.tablespace.discovery", ("storelist",)),
            ("good", "oracle.tablespace.usage[USERS,used]", ("storeusage", "USERS", "used")),
            ("good", "oracle.tablespace.usage[USERS,free]", ("storeusage", "USERS", "free")),
            ("good", "oracle.tablespace.usage[SYSTEM,total]", ("storeusage", "SYSTEM", "total")),
            ("good", "oracle.tablespace.usage[SYSTEM,pctfree]", ("storeusage", "SYSTEM", "pctfree")),
            ("good", 'oracle.tablespace.usage["A B",pctfree]', ("storeusage", "A B", "pctfree")),
            ("good", "oracle.tablespace.usage[UNKNOWN,used]", ("storeusage", "UNKNOWN", "used")),
            ("good", "oracle.tablespace.usage[USERS]", ("storeusage", "USERS", "")),
            ("good", "oracle.tablespace.detail[USERS]", ("storedetail", "USERS")),
            ("good", "oracle.report.cell[datafiles]", ("reportcell", "datafiles")),
            ("good", "oracle.tablespace.snapshot", ("storesnapshot",)),
            ("good", "oracle.tablespace.snapshot[used]", ("storesnapshot", "used")),
            ("good", "oracle.tablespace.snapshot[status]", ("storesnapshot", "status")),
            ("good", "oracle.report.cell[nothing]", ("reportcell", "nothing")),
            ("missing", "oracle.tablespace.discovery", ("storelist",)),
            ("missing", "oracle.tablespace.usage[USERS,used]", ("storeusage", "USERS", "used")),
            ("missing", "oracle.tablespace.detail[USERS]", ("storedetail", "USERS")),
            ("malformed", "oracle.tablespace.discovery", ("storelist",)),
            ("malformed", "oracle.tablespace.detail[USERS]", ("storedetail", "USERS")),
            ("missing", "oracle.tablespace.snapshot[pctfree]", ("storesnapshot", "pctfree")),
            ("malformed", "oracle.tablespace.snapshot[pctfree]", ("storesnapshot", "pctfree")),
            ("malformed", "oracle.tablespace.snapshot[status]", ("storesnapshot", "status")),
            ("good", "oracle.database.states", ("storestates",)),
            ("missing", "oracle.database.states", ("storestates",)),
            ("malformed", "oracle.database.states", ("storestates",)),
        ]
        expect("the missing report's line", "Error: open /tmp/oracle/storeusage.csv: no such file or directory",
              program_line(work, fixtures["missing"], "storeusage", "USERS", "used"))
        for program, letter, extra in agents:
            run_agent(program, letter, extra, work, fixtures, cases)
    finally:
        zabbix_system.remove_work(work, system)
    return finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "6.0"))
