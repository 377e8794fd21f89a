#!/usr/bin/python3
"""The largest tablespace discovery each real Zabbix agent serves.

storelist's discovery document grows with the tablespaces; the agent takes
only so many bytes from a command and answers a longer one as not supported.
For Zabbix agent and agent 2 of the version (6.0 this machine's, 7.0 in the
Debian 13 root, as tests/agent/agent_test.py runs them), this writes usage
reports of N tablespaces whose names have 30 characters (Oracle's longest
before 12.2, and the common case since) and asks the agent for
oracle.tablespace.discovery with `-t`, halving the range between a size
served and one refused until they are one tablespace apart; it prints both,
with the document's length in bytes.

Not a test. Needs root and the agent packages.

    bench/agent_discovery_limit.py BUILD_DIR USERPARAMETER_CONF_IN VERSION
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "agent"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import agent_test  # noqa: E402
import zabbix_system  # noqa: E402

NAME_LENGTH = 30
HEAD = ("TABLESPACE_NAME ,      USED,      FREE,     TOTAL,PCTFREE\n"
        "----------------,----------,----------,----------,-------\n")
TOP = 4_000_000  # tablespaces: far past any agent's limit (some 200 MB of discovery)


def write_report(directory, size):
    rows = "".join(f"{'TS_' + str(n).zfill(NAME_LENGTH - 3)},   5242880,   5242880,  10485760,  50.00\n"
                   for n in range(size))
    agent_test.write(os.path.join(directory, "storeusage.csv"), HEAD + rows)


def served(program, conf, fixture, size):
    """(served, the document's bytes or the error) at size tablespaces."""
    write_report(fixture, size)
    kind, value = agent_test.test_mode(program, conf, fixture, "oracle.tablespace.discovery")
    document = agent_test.program_line(os.path.dirname(fixture), fixture, "storelist")
    return kind != "m", len(document.encode("utf-8")) if kind != "m" else value


def main(built, conf_in, version):
    if os.geteuid() != 0:
        print("needs root for a private mount namespace")
        return 77
    if version != "6.0" and os.environ.get("AGENT_TEST_NAMESPACE") != "1":
        os.environ["AGENT_TEST_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__), built, conf_in, version])
    work = tempfile.mkdtemp(prefix="agent_limit.", dir="/var/tmp")
    system = None
    try:
        os.chmod(work, 0o755)
        system = zabbix_system.system(version, work, binds=[work])
        agent_test.chroot = system if version != "6.0" else None
        os.mkdir(os.path.join(work, "bin"))
        shutil.copy(os.path.join(built, "storelist", "storelist"), os.path.join(work, "bin"))
        with open(conf_in, encoding="utf-8") as template:
            userparameters = template.read().replace("@BINDIR@", os.path.join(work, "bin"))
        agent_test.write(os.path.join(work, "userparameter_oracle_tablespace.conf"), userparameters)
        fixture = os.path.join(work, "data")
        os.mkdir(fixture, 0o755)
        for name, _, extra in agent_test.AGENTS:
            program = f"/usr/sbin/{name}" if agent_test.chroot else (shutil.which(name) or f"/usr/sbin/{name}")
            if not os.path.exists(system.path(program)):
                print(f"{name} {version}: not installed ({system.where})")
                continue
            conf = os.path.join(work, f"{name}.conf")
            agent_test.write(conf, "\n".join([
                f"PidFile={work}/{name}.pid", f"LogFile={work}/{name}.log", "Server=127.0.0.1",
                "Hostname=agent-limit", "Timeout=30", f"Include={work}/userparameter_oracle_tablespace.conf",
                *(line.format(work=work) for line in extra), ""]))
            low, high = 1, TOP
            low_bytes = served(program, conf, fixture, low)[1]
            ok, answer = served(program, conf, fixture, high)
            if ok:
                print(f"{agent_test.version_of(program)}: {high:,} tablespaces served ({answer:,} bytes)")
                continue
            while high - low > 1:
                middle = (low + high) // 2
                ok, answer = served(program, conf, fixture, middle)
                if ok:
                    low, low_bytes = middle, answer
                else:
                    high, refusal = middle, answer
            write_report(fixture, high)
            high_bytes = len(agent_test.program_line(work, fixture, "storelist").encode("utf-8"))
            print(f"{agent_test.version_of(program)}: {low:,} tablespaces of {NAME_LENGTH} characters served "
                  f"({low_bytes:,} bytes), {high:,} refused ({high_bytes:,} bytes): {refusal}", flush=True)
    finally:
        zabbix_system.remove_work(work, system)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
