"""A throwaway Zabbix installation on loopback, for the real-server test.

PostgreSQL, zabbix_server, the frontend API (PHP's built-in web server),
zabbix_agentd and zabbix_proxy, each started from Debian's packages as they
are installed, on free loopback ports, with every file under one work
directory: Zabbix 6.0 on this machine, 7.0 chrooted in a Debian 13 root
(tests/support/zabbix_system.py). The caller runs in a private mount
namespace (see server_test.py): the work directory's etc/ is bound over
/etc/zabbix, where the frontend reads its configuration, and a data
directory over /tmp/oracle, where the programs read their reports. Every
process is stopped by its pid in stop(), every wait is bounded.

What differs between the versions is said where it is used, in the
version tests here: the API's token, the import rules, item timeouts, the
proxy's fields.
"""
import glob
import gzip
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback import free_port  # noqa: E402
import zabbix_system  # noqa: E402

SCHEMA_DIR = "/usr/share/zabbix-server-pgsql"
FRONTEND = "/usr/share/zabbix"
REQUIRED = ["/usr/bin/psql", "/usr/sbin/zabbix_server", "/usr/sbin/zabbix_agentd", "/usr/bin/php",
            f"{FRONTEND}/api_jsonrpc.php", f"{SCHEMA_DIR}/schema.sql.gz"]



TEMPLATE_NAME = "Oracle tablespaces by report files"


def template_files(zabbix_dir, version):
    """The template and its active variant as the version imports them."""
    suffix = "" if version == "6.0" else "_" + version
    return (os.path.join(zabbix_dir, f"oracle_tablespaces_template{suffix}.yaml"),
            os.path.join(zabbix_dir, f"oracle_tablespaces_template_active{suffix}.yaml"))

def pg_bin(system):
    """The directory of the newest PostgreSQL server programs on the system, or None."""
    found = sorted(glob.glob(system.path("/usr/lib/postgresql/*/bin/postgres")),
                   key=lambda path: int(path.split("/")[-3]))
    if not found:
        return None
    return "/" + os.path.relpath(os.path.dirname(found[-1]), system.path("/"))


def missing_prerequisites(system):
    missing = [path for path in REQUIRED + [system.proxy] if not os.path.exists(system.path(path))]
    return missing + ([] if pg_bin(system) else ["/usr/lib/postgresql/*/bin/postgres"])


def since(version, first):
    """Whether the Zabbix version is first or later."""
    return tuple(map(int, version.split("."))) >= tuple(map(int, first.split(".")))


def import_rules(version):
    """configuration.import rules that create and update all a template file holds."""
    rules = {name: {"createMissing": True, "updateExisting": True}
             for name in ("templates", "templateDashboards", "valueMaps")}
    # 6.2 split host and template groups.
    for name in ("template_groups", "host_groups") if since(version, "6.2") else ("groups",):
        rules[name] = {"createMissing": True, "updateExisting": True}
    rules["templateLinkage"] = {"createMissing": True}
    for name in ("items", "discoveryRules", "triggers", "graphs", "httptests"):
        rules[name] = {"createMissing": True, "updateExisting": True, "deleteMissing": True}
    return rules


def enter_namespace(version, script, arguments, flag):
    """Checks that the test can run; re-executes script with its arguments
    under unshare in a private mount namespace unless the environment
    variable flag is set; there, SIGTERM makes it exit 143. Returns the exit
    status when it cannot run (77, skipped; 1 under CI), None in the
    namespace."""
    if os.geteuid() != 0:
        print("needs root for a private mount namespace")
        return 77
    why = zabbix_system.unavailable(version)
    if not why and version == "6.0":
        why = ", ".join(missing_prerequisites(zabbix_system.Host()))
    if why:
        print(f"Zabbix {version}: not installed: {why} (scripts/test-prerequisites.sh installs it)")
        return 1 if os.environ.get("CI") else 77
    if os.environ.get(flag) != "1":
        os.environ[flag] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(script), *arguments])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    return None


def create_host(stack, api, name, templateid, macros):
    """A host in the group "Oracle databases", checked by the stack's agent,
    linked to the template, with the macros given (macro -> value); reloads
    the server's configuration. Its hostid."""
    group = api.call("hostgroup.create", {"name": "Oracle databases"})["groupids"][0]
    hostid = api.call("host.create", {
        "host": name, "groups": [{"groupid": group}], "templates": [{"templateid": templateid}],
        "interfaces": [{"type": 1, "main": 1, "useip": 1, "ip": "127.0.0.1", "dns": "",
                        "port": str(stack.ports["agent"])}],
        "macros": [{"macro": m, "value": v} for m, v in macros.items()]})["hostids"][0]
    stack.reload_configuration()
    return hostid


def print_log_tails(work, logs):
    """Prints the last 20 lines of each log (relative to work) that exists."""
    for log in logs:
        path = os.path.join(work, log)
        if os.path.exists(path):
            print(f"--- last lines of {log}")
            with open(path, errors="replace") as text:
                print("".join(text.readlines()[-20:]))


def stamp():
    """Now, as (seconds, nanoseconds): comparable with an item's (lastclock, lastns)."""
    now = time.time_ns()
    return (now // 1_000_000_000, now % 1_000_000_000)


def program_output(bin_dir, program, *arguments):
    """What the built program prints for the arguments, its last newline removed."""
    result = subprocess.run([os.path.join(bin_dir, program), *arguments], capture_output=True, timeout=30)
    return result.stdout.decode("utf-8").removesuffix("\n")


def same_value(item, expected):
    """Whether the item's last value is expected: as numbers for a float item, else as text."""
    if item["value_type"] == "0":  # float
        try:
            return float(item["lastvalue"]) == float(expected)
        except ValueError:
            return False
    return item["lastvalue"] == expected


def wait_for(what, probe, timeout):
    """Calls probe until it returns a true value; gives up after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
            if value:
                return value
        except (OSError, ApiError):
            pass
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.3)


def write(path, text, mode=0o644, owner=None):
    """Writes a file; owner is a pair of ids."""
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    os.chmod(path, mode)
    if owner:
        os.chown(path, *owner)


class ApiError(Exception):
    pass


class Api:
    """JSON-RPC calls to the frontend's api_jsonrpc.php."""

    def __init__(self, url, version):
        self.url = url
        self.version = version
        self.token = None
        self.next_id = 0

    def call(self, method, params):
        self.next_id += 1
        request = {"jsonrpc": "2.0", "method": method, "params": params, "id": self.next_id}
        headers = {"Content-Type": "application/json-rpc"}
        if self.token and method not in ("user.login", "apiinfo.version"):
            # 6.4 takes the token in the Authorization header; 7.2 no longer in the request.
            if since(self.version, "6.4"):
                headers["Authorization"] = f"Bearer {self.token}"
            else:
                request["auth"] = self.token
        body = json.dumps(request).encode("utf-8")
        http = urllib.request.Request(self.url, body, headers)
        # Linking the template to a host is the slowest call: on a busy
        # machine it has taken over a minute.
        with urllib.request.urlopen(http, timeout=180) as response:
            answer = json.loads(response.read().decode("utf-8"))
        if "error" in answer:
            error = answer["error"]
            raise ApiError(f"{method}: {error.get('message')} {error.get('data')}")
        return answer["result"]


def mounted_stack(work, programs_dir, userparameter_conf_in, system):
    """A Stack in the caller's private mount namespace, its data directory
    work/data: a fresh /tmp, the data directory bound over /tmp/oracle, where
    the programs read their reports, and the stack's etc/ over /etc/zabbix,
    where the frontend reads its configuration; here (a test may run the
    programs too) and in the version's system."""
    missing = missing_prerequisites(system)
    if missing:
        raise RuntimeError(f"not installed in {system.where}: {', '.join(missing)}")
    data = os.path.join(work, "data")
    os.mkdir(data)
    os.chmod(data, 0o755)
    stack = Stack(work, programs_dir, userparameter_conf_in, data, system)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp"], check=True)
    for place in dict.fromkeys(["/tmp/oracle", system.path("/tmp/oracle")]):
        os.makedirs(place, exist_ok=True)
        subprocess.run(["mount", "--bind", data, place], check=True)
    for place in dict.fromkeys(["/etc/zabbix", system.path("/etc/zabbix")]):
        subprocess.run(["mount", "--bind", stack.etc, place], check=True)
    return stack


class Stack:
    def __init__(self, work, programs_dir, userparameter_conf_in, data_dir, system):
        self.work = work
        self.data_dir = data_dir
        self.system = system
        self.version = system.version
        self.pg_bin = pg_bin(system)
        self.processes = []  # (name, Popen, stop signal)
        self.ports = {}
        self.db_password = secrets.token_hex(16)
        self.built = programs_dir  # the build directory: the programs and reportjob
        self.bin = os.path.join(work, "bin")
        self.etc = os.path.join(work, "etc")
        for sub in ("bin", "etc", "pg", "pg-run", "server", "agent", "agent-active", "web", "proxy"):
            os.makedirs(os.path.join(work, sub), exist_ok=True)
        os.chmod(work, 0o755)
        for program in ("storelist", "storeusage", "storedetail", "reportcell", "storesnapshot",
                        "storestates"):
            shutil.copy(os.path.join(programs_dir, program, program), self.bin)
        with open(userparameter_conf_in, encoding="utf-8") as source:
            self.userparameters = source.read().replace("@BINDIR@", self.bin)
        os.chmod(self.etc, 0o755)
        self.zabbix = system.ids("zabbix")
        for sub, owner in (("pg", "postgres"), ("pg-run", "postgres"), ("server", "zabbix"),
                           ("agent", "zabbix"), ("agent-active", "zabbix"), ("web", "zabbix"),
                           ("proxy", "zabbix")):
            os.chown(os.path.join(work, sub), *system.ids(owner))
        os.chmod(os.path.join(work, "pg"), 0o700)
        os.chmod(os.path.join(work, "pg-run"), 0o700)

    # --- processes -------------------------------------------------------

    def spawn(self, name, command, stop_signal=signal.SIGTERM, log=None, user=None):
        """Starts a program of the system under test (chrooted for 7.0)."""
        out = open(log or os.path.join(self.work, f"{name}.out"), "ab")
        process = subprocess.Popen(self.system.command(command, user), stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        out.close()
        self.processes.append((name, process, stop_signal))
        return process

    def stop(self, name=None):
        """Stops every process started here, newest first, by its pid; or
        only those started as name."""
        for started, process, stop_signal in reversed(self.processes):
            if name not in (None, started) or process.poll() is not None:
                continue
            try:
                os.kill(process.pid, stop_signal)
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait(timeout=30)
            except ProcessLookupError:
                pass
        self.processes = [entry for entry in self.processes if name not in (None, entry[0])]

    def check_alive(self):
        for name, process, _ in self.processes:
            if process.poll() is not None:
                raise RuntimeError(f"{name} exited with status {process.returncode}; see {self.work}/{name}.out")

    # --- PostgreSQL ------------------------------------------------------

    def psql(self, sql=None, database="postgres", user="postgres", stdin=None):
        command = self.system.command(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h",
                                         os.path.join(self.work, "pg-run"), "-p",
                                         str(self.ports["pg"]), "-U", user, "-d", database], "postgres")
        if sql is not None:
            command += ["-c", sql]
        subprocess.run(command, input=stdin, check=True, stdout=subprocess.DEVNULL, timeout=600)

    def query(self, sql, database="zabbix"):
        """The rows of a query, one a line, columns split by |. The query goes
        on standard input: a long one would not fit a command line."""
        command = self.system.command(["psql", "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1", "-h",
                                         os.path.join(self.work, "pg-run"), "-p", str(self.ports["pg"]),
                                         "-U", "postgres", "-d", database], "postgres")
        return subprocess.run(command, input=sql, check=True, capture_output=True, text=True,
                              timeout=600).stdout.strip()

    def start_database(self):
        pg, run = os.path.join(self.work, "pg"), os.path.join(self.work, "pg-run")
        subprocess.run(self.system.command([f"{self.pg_bin}/initdb", "-D", pg, "-U", "postgres",
                                            "--auth-local=trust", "--auth-host=scram-sha-256",
                                            "-E", "UTF8", "--locale=C.UTF-8"], "postgres"),
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.ports["pg"] = free_port()
        self.spawn("postgres", [
            f"{self.pg_bin}/postgres", "-D", pg, "-k", run, "-p", str(self.ports["pg"]),
            "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off",
            "-c", "full_page_writes=off"], stop_signal=signal.SIGINT, user="postgres")
        wait_for("PostgreSQL", lambda: subprocess.run(self.system.command(
            [f"{self.pg_bin}/pg_isready", "-q", "-h", run, "-p", str(self.ports["pg"])])).returncode == 0, 60)
        self.psql(f"CREATE ROLE zabbix LOGIN PASSWORD '{self.db_password}'")
        self.psql("CREATE DATABASE zabbix OWNER zabbix ENCODING 'UTF8' TEMPLATE template0")
        for part in ("schema", "images", "data"):
            with gzip.open(self.system.path(f"{SCHEMA_DIR}/{part}.sql.gz"), "rb") as sql:
                self.psql(database="zabbix", user="zabbix", stdin=sql.read())

    # --- Zabbix server and frontend ---------------------------------------

    def start_server(self, settings=()):
        """settings: further lines of zabbix_server.conf."""
        server = os.path.join(self.work, "server")
        self.ports["server"] = free_port()
        self.server_conf = os.path.join(self.etc, "zabbix_server.conf")
        write(self.server_conf, "\n".join([
            f"LogFile={server}/zabbix_server.log",
            f"PidFile={server}/zabbix_server.pid",
            f"SocketDir={server}",
            "DBHost=127.0.0.1",
            f"DBPort={self.ports['pg']}",
            "DBName=zabbix",
            "DBUser=zabbix",
            f"DBPassword={self.db_password}",
            "ListenIP=127.0.0.1",
            f"ListenPort={self.ports['server']}",
            "StartPollers=3",
            "StartPollersUnreachable=1",
            "StartPingers=0",
            "StartDiscoverers=0",
            "StartHTTPPollers=0",
            "StartTrappers=2",
            "StartLLDProcessors=1",
            "StartAlerters=1",
            "StartEscalators=1",
            "StartTimers=1",
            "CacheUpdateFrequency=2",
            "HousekeepingFrequency=0",
            "UnreachablePeriod=3600",
            "UnavailableDelay=5",
            "UnreachableDelay=5",
            "Timeout=10",
            "LogSlowQueries=3000",
            *settings,
            "",
        ]), mode=0o640, owner=self.zabbix)
        self.spawn("zabbix_server", ["/usr/sbin/zabbix_server", "-f", "-c", self.server_conf])
        log = os.path.join(server, "zabbix_server.log")
        wait_for("zabbix_server", lambda: os.path.exists(log) and
                 "server #0 started [main process]" in open(log, errors="replace").read(), 120)

    def start_frontend(self):
        self.ports["web"] = free_port()
        write(os.path.join(self.etc, "zabbix.conf.php"), "\n".join([
            "<?php",
            "$DB['TYPE'] = 'POSTGRESQL';",
            "$DB['SERVER'] = '127.0.0.1';",
            f"$DB['PORT'] = '{self.ports['pg']}';",
            "$DB['DATABASE'] = 'zabbix';",
            "$DB['USER'] = 'zabbix';",
            f"$DB['PASSWORD'] = '{self.db_password}';",
            "$DB['SCHEMA'] = '';",
            "$DB['ENCRYPTION'] = false;",
            "$DB['KEY_FILE'] = ''; $DB['CERT_FILE'] = ''; $DB['CA_FILE'] = '';",
            "$DB['VERIFY_HOST'] = false; $DB['CIPHER_LIST'] = '';",
            "$DB['VAULT_URL'] = ''; $DB['VAULT_DB_PATH'] = ''; $DB['VAULT_TOKEN'] = '';",
            "$DB['DOUBLE_IEEE754'] = true;",
            "$ZBX_SERVER = '127.0.0.1';",
            f"$ZBX_SERVER_PORT = '{self.ports['server']}';",
            "$ZBX_SERVER_NAME = 'server-test';",
            "$IMAGE_FORMAT_DEFAULT = IMAGE_FORMAT_PNG;",
            "",
        ]), mode=0o640, owner=self.zabbix)
        # The frontend sets the locale of the user's language, en_US, and says
        # on every page and widget where the system lacks it. Debian's
        # minimal systems have C.UTF-8 alone: the frontend gets it under that
        # name, through LOCPATH, and the system's locales are left alone.
        locales = os.path.join(self.work, "web", "locale")
        shutil.copytree(self.system.path("/usr/lib/locale/C.utf8"), os.path.join(locales, "en_US.UTF-8"))
        self.spawn("php", [
            "env", f"LOCPATH={locales}", "php", "-d", "memory_limit=512M", "-d", "post_max_size=32M",
            "-d", "max_execution_time=300",
            "-S", f"127.0.0.1:{self.ports['web']}", "-t", FRONTEND], user="zabbix")
        api = Api(f"http://127.0.0.1:{self.ports['web']}/api_jsonrpc.php", self.version)
        served = wait_for("the frontend API", lambda: api.call("apiinfo.version", {}), 60)
        if not served.startswith(self.version + "."):
            raise RuntimeError(f"the frontend serves API {served}, not {self.version}")
        api.token = api.call("user.login", {"username": "Admin", "password": "zabbix"})
        if since(self.version, "7.0"):
            # 7.0 takes item timeouts from the frontend's settings, not the
            # server's Timeout: give the programs the same 10 s.
            api.call("settings.update", {"timeout_zabbix_agent": "10s"})
        # The database's built-in administrator password is public: replace it
        # (6.4 asks for the current one too, and ends the session: log in again).
        user = api.call("user.get", {"filter": {"username": "Admin"}, "output": ["userid"]})[0]
        password = secrets.token_urlsafe(24)
        change = {"userid": user["userid"], "passwd": password}
        if since(self.version, "6.4"):
            change["current_passwd"] = "zabbix"
        api.call("user.update", change)
        api.token = api.call("user.login", {"username": "Admin", "password": password})
        self.admin_password = password
        # The database comes with a host for the server's own agent, which
        # does not run here.
        own = api.call("host.get", {"filter": {"host": "Zabbix server"}, "output": ["hostid"]})
        api.call("host.update", [{"hostid": h["hostid"], "status": 1} for h in own])
        self.web_url = f"http://127.0.0.1:{self.ports['web']}"
        return api

    def reload_configuration(self):
        """Makes the server read the configuration the API just wrote."""
        subprocess.run(self.system.command(["/usr/sbin/zabbix_server", "-c", self.server_conf, "-R",
                                            "config_cache_reload"]),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    # --- the agent -----------------------------------------------------------

    def start_agent(self, hostname):
        agent = os.path.join(self.work, "agent")
        self.ports["agent"] = free_port()
        userparameters = os.path.join(self.etc, "userparameter_oracle_tablespace.conf")
        write(userparameters, self.userparameters)
        conf = os.path.join(self.etc, "zabbix_agentd.conf")
        write(conf, "\n".join([
            f"PidFile={agent}/zabbix_agentd.pid",
            f"LogFile={agent}/zabbix_agentd.log",
            "Server=127.0.0.1",
            "ListenIP=127.0.0.1",
            f"ListenPort={self.ports['agent']}",
            "StartAgents=3",
            f"Hostname={hostname}",
            "Timeout=10",
            f"Include={userparameters}",
            "",
        ]))
        self.agent_conf = conf
        self.restart_agent()

    def restart_agent(self):
        """Starts the passive agent of start_agent (again, after stop("zabbix_agentd")) on its port."""
        self.spawn("zabbix_agentd", ["/usr/sbin/zabbix_agentd", "-f", "-c", self.agent_conf])
        wait_for("zabbix_agentd", lambda: socket.create_connection(
            ("127.0.0.1", self.ports["agent"]), timeout=1).close() or True, 60)

    def reload_userparameters(self):
        """Makes the passive agent read its UserParameter lines again."""
        subprocess.run(self.system.command(["/usr/sbin/zabbix_agentd", "-c", self.agent_conf, "-R",
                                            "userparameter_reload"]),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def start_active_agent(self, hostname):
        """A second zabbix_agentd, with active checks alone: it takes no connection
        and sends the values of hostname's active items to the server itself."""
        agent = os.path.join(self.work, "agent-active")
        conf = os.path.join(self.etc, "zabbix_agentd_active.conf")
        write(conf, "\n".join([
            f"PidFile={agent}/zabbix_agentd.pid",
            f"LogFile={agent}/zabbix_agentd.log",
            "StartAgents=0",
            f"ServerActive=127.0.0.1:{self.ports['server']}",
            f"Hostname={hostname}",
            # The least that 6.0 takes: the checks are asked for at start,
            # then once a minute.
            "RefreshActiveChecks=60",
            "BufferSend=1",
            "Timeout=10",
            f"Include={os.path.join(self.etc, 'userparameter_oracle_tablespace.conf')}",
            "",
        ]))
        self.spawn("zabbix_agentd_active", ["/usr/sbin/zabbix_agentd", "-f", "-c", conf])
        log = os.path.join(agent, "zabbix_agentd.log")
        wait_for("the active agent", lambda: os.path.exists(log) and
                 "started [active checks #1]" in open(log, errors="replace").read(), 60)

    # --- the proxy -----------------------------------------------------------

    def start_proxy(self, api, name):
        """Registers an active proxy and starts zabbix_proxy (SQLite); its proxyid."""
        if since(self.version, "7.0"):
            proxyid = api.call("proxy.create", {"name": name, "operating_mode": 0})["proxyids"][0]
        else:
            proxyid = api.call("proxy.create", {"host": name, "status": 5})["proxyids"][0]
        proxy = os.path.join(self.work, "proxy")
        self.ports["proxy"] = free_port()
        conf = os.path.join(self.etc, "zabbix_proxy.conf")
        # 6.4 renamed ConfigFrequency.
        frequency = "ProxyConfigFrequency" if since(self.version, "6.4") else "ConfigFrequency"
        write(conf, "\n".join([
            "ProxyMode=0",
            f"Server=127.0.0.1:{self.ports['server']}",
            f"Hostname={name}",
            f"LogFile={proxy}/zabbix_proxy.log",
            f"PidFile={proxy}/zabbix_proxy.pid",
            f"SocketDir={proxy}",
            f"DBName={proxy}/zabbix_proxy.db",
            "ListenIP=127.0.0.1",
            f"ListenPort={self.ports['proxy']}",
            f"{frequency}=2",
            "DataSenderFrequency=1",
            "StartPollers=2",
            "StartPollersUnreachable=1",
            "StartPingers=0",
            "StartDiscoverers=0",
            "StartHTTPPollers=0",
            "StartTrappers=1",
            "HousekeepingFrequency=0",
            "UnreachablePeriod=3600",
            "UnavailableDelay=5",
            "UnreachableDelay=5",
            "Timeout=10",
            "",
        ]), mode=0o640, owner=self.zabbix)
        self.spawn("zabbix_proxy", [self.system.proxy, "-f", "-c", conf])
        log = os.path.join(proxy, "zabbix_proxy.log")
        wait_for("zabbix_proxy", lambda: os.path.exists(log) and
                 "proxy #0 started [main process]" in open(log, errors="replace").read(), 120)
        return proxyid

    def monitored_by_proxy(self, proxyid):
        """host.create fields for a host that the proxy monitors."""
        if since(self.version, "7.0"):
            return {"monitored_by": 1, "proxyid": proxyid}
        return {"proxy_hostid": proxyid}
