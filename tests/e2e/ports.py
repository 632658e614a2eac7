"""Loopback ports for the programs and peers of a test, that no other test running beside it gets.

A port is reserved by a lock on a file of its number in a folder shared by every test of the
machine, held until the test's process ends, and taken only from below the kernel's range for the
local ports of outgoing connections, so that no connection of any program is given it meanwhile
either. A test in a network namespace of its own (own_network.py) has its ports to itself anyway."""
import atexit
import fcntl
import os
import random
import socket
import tempfile

LOCKS = os.path.join(tempfile.gettempdir(), "orvanto_test_ports")
LOWEST = 10000
_held = {}


def _outgoing_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(word) for word in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


def _bindable(port, udp):
    kinds = (socket.SOCK_STREAM, socket.SOCK_DGRAM) if udp else (socket.SOCK_STREAM,)
    for kind in kinds:
        with socket.socket(socket.AF_INET, kind) as probe:
            try:
                probe.bind(("0.0.0.0", port))
            except OSError:
                return False
    return True


def _lock(name):
    """The lock on name, held by this process from now on; None when another process holds it."""
    if name in _held:
        return None
    if not os.path.isdir(LOCKS):
        os.makedirs(LOCKS, exist_ok=True)
        # Open to every user of the machine, as /tmp is: their tests share the ports.
        try:
            os.chmod(LOCKS, 0o1777)
        except OSError:
            pass
    try:
        # Read-only, so that a file another user made is locked all the same.
        lock = os.open(os.path.join(LOCKS, name), os.O_RDONLY | os.O_CREAT, 0o444)
    except OSError:
        return None
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(lock)
        return None
    _held[name] = lock
    return lock


def _unlock(name):
    lock = _held.pop(name, None)
    if lock is not None:
        os.close(lock)


def _reserve(port, udp):
    if not _lock(str(port)):
        return False
    if not _bindable(port, udp):
        _unlock(str(port))
        return False
    return True


def free_ports(count, udp=False, lowest=LOWEST, highest=None):
    """count different ports that are free now and reserved for this process; with udp free for UDP
    as well as TCP; between lowest and highest when given."""
    top = min(highest if highest is not None else 65535, _outgoing_range()[0] - 1)
    candidates = list(range(lowest, top + 1))
    start = random.randrange(len(candidates))
    found = []
    for port in candidates[start:] + candidates[:start]:
        if _reserve(port, udp):
            found.append(port)
            if len(found) == count:
                return found
    raise RuntimeError("no free loopback port left to reserve")


def free_port(udp=False):
    return free_ports(1, udp)[0]


def release(port):
    """Gives a reserved port back, for a test that moves its program to a fresh one."""
    _unlock(str(port))


def display_numbers(lowest=100, highest=4999):
    """X display numbers, each reserved for this process before it is given, from a random start.
    Display numbers are one for the whole machine: the sockets of a display are files in /tmp, which
    a network namespace does not keep apart."""
    candidates = list(range(lowest, highest + 1))
    start = random.randrange(len(candidates))
    for number in candidates[start:] + candidates[:start]:
        if _lock(f"display{number}"):
            yield number


def release_display(number):
    _unlock(f"display{number}")


@atexit.register
def _release_all():
    for name in list(_held):
        _unlock(name)
