"""Loopback helpers shared by the tests that start Zabbix daemons."""
import secrets
import socket


def free_port():
    """A free loopback port in 1024..32767, the range the server and agents accept."""
    for _ in range(200):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        if 1024 <= port <= 32767:
            return port
    for port in range(20000 + secrets.randbelow(10000), 32767):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port")
