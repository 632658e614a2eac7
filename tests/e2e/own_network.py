"""Runs one end-to-end test script in a network namespace of its own, with only loopback up, so that
tests running side by side can never take each other's ports, see each other's broadcasts or reach
each other's programs. Without the rights to make a namespace the script runs on this machine's
network as it is, and its ports come from the reservations of ports.py.

    python3 own_network.py test_something.py [words for unittest]"""
import os
import shutil
import subprocess
import sys


def can_make_namespace():
    if os.environ.get("ORVANTO_NETNS") or os.geteuid() != 0:
        return False
    if not shutil.which("unshare") or not shutil.which("ip"):
        return False
    return subprocess.run(["unshare", "--net", "ip", "link", "set", "lo", "up"], capture_output=True).returncode == 0


def main():
    script, *words = sys.argv[1:]
    command = [sys.executable, os.path.abspath(script), *words]
    if can_make_namespace():
        os.environ["ORVANTO_NETNS"] = "1"
        command = ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", *command]
    os.execvp(command[0], command)


if __name__ == "__main__":
    main()
