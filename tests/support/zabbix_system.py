"""Where a Zabbix version runs for the tests: this machine, or a chroot.

Zabbix 6.0 is this machine's (Debian 12's packages; its proxy unpacked under
/var/cache/oracle-tablespace-reports/ by scripts/unpack-zabbix-proxy.sh).
Zabbix 7.0 runs chrooted in the Debian 13 root that scripts/zabbix7-root.sh
builds and caches. Both offer the same few things: a program's command line
(as a given user), a path as this machine sees it, a user's ids.

A chroot is a throwaway overlay of the cached root, which is never written,
mounted in the caller's private mount namespace, with /proc, /dev, a fresh
/tmp and the test's work directories bound at the same paths inside: a path
in a configuration file means the same inside and out.
"""
import os
import pwd
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "..", "scripts"))
CACHE = "/var/cache/oracle-tablespace-reports"
VERSIONS = ("6.0", "7.0")


def _mount(*arguments):
    subprocess.run(["mount", *arguments], check=True, timeout=60)


class Host:
    """Zabbix as installed on this machine."""

    version = "6.0"
    proxy = f"{CACHE}/zabbix-proxy/usr/sbin/zabbix_proxy"
    where = "this machine"

    def path(self, path):
        return path

    def close(self):
        pass

    def ids(self, user):
        entry = pwd.getpwnam(user)
        return entry.pw_uid, entry.pw_gid

    def command(self, argv, user=None):
        if user is None:
            return list(argv)
        uid, gid = self.ids(user)
        return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--init-groups", "--", *argv]


class Chroot(Host):
    """Zabbix in an overlay of the cached Debian 13 root, entered with chroot."""

    version = "7.0"
    proxy = "/opt/zabbix-proxy/usr/sbin/zabbix_proxy"

    def __init__(self, root, work, binds=()):
        """Mounts the overlay under work; binds each directory of binds at its own path inside.

        The caller must be in a private mount namespace: nothing here is
        unmounted, the namespace's end takes it all away."""
        self.root = os.path.join(work, "root")
        self.where = f"a chroot of {root}"
        upper, scratch = os.path.join(work, "root-upper"), os.path.join(work, "root-scratch")
        for directory in (self.root, upper, scratch):
            os.makedirs(directory, exist_ok=True)
        _mount("-t", "overlay", "overlay", "-o", f"lowerdir={root},upperdir={upper},workdir={scratch}",
               self.root)
        _mount("-t", "proc", "proc", self.path("/proc"))
        _mount("--rbind", "/dev", self.path("/dev"))
        _mount("-t", "tmpfs", "-o", "mode=1777", "tmpfs", self.path("/tmp"))
        for directory in binds:
            self.bind(directory, directory)

    def path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def close(self):
        """Unmounts the overlay and all below it, before its work directory goes."""
        subprocess.run(["umount", "--recursive", self.root], timeout=60)

    def bind(self, source, inside):
        """Binds source (a path of this machine) on inside (a path in the chroot)."""
        os.makedirs(self.path(inside), exist_ok=True)
        _mount("--bind", source, self.path(inside))

    def ids(self, user):
        with open(self.path("/etc/passwd"), encoding="utf-8") as passwd:
            for line in passwd:
                fields = line.split(":")
                if fields[0] == user:
                    return int(fields[2]), int(fields[3])
        raise KeyError(f"no user {user} in {self.root}")

    def command(self, argv, user=None):
        if user is None:
            return ["chroot", self.root, *argv]
        return ["chroot", self.root, "setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "--",
                *argv]


def built_root():
    """The cached Debian 13 root, or None when it is not built."""
    result = subprocess.run([os.path.join(SCRIPTS, "zabbix7-root.sh"), "--path"], capture_output=True,
                            text=True, timeout=60)
    return result.stdout.strip() if result.returncode == 0 else None


def unavailable(version):
    """Why the version cannot run here, or None."""
    if version == "7.0" and not built_root():
        return "the Debian 13 root with Zabbix 7.0 is not built (scripts/zabbix7-root.sh builds it)"
    return None


def system(version, work, binds=()):
    """The place where the version runs; for 7.0, call in a private mount namespace."""
    if version == "6.0":
        return Host()
    if version == "7.0":
        return Chroot(built_root(), work, binds)
    raise ValueError(f"no Zabbix {version} here; known: {', '.join(VERSIONS)}")


def remove_work(work, system):
    """Removes a work directory; never through a mount left in it (a chroot's /dev)."""
    if system:
        system.close()
    subprocess.run(["rm", "-rf", "--one-file-system", work], timeout=600)
