"""Runs one end-to-end test script in a network namespace of its own, with only loopback up, so that
tests running side by side can never take each other's ports, see each other's broadcasts or reach
each other's programs. Without the rights to make a namespace the script runs on this machine's
network as it is, and its ports come from the reservations of ports.py.

With ORVANTO_TEST_TIMEOUT set (ctest sets it for every end-to-end test), a script still running
after that many seconds is ended with everything it started, and fails with what it printed so far.

    python3 own_network.py test_something.py [words for unittest]"""
import os
import shutil
import signal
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
    limit = float(os.environ.get("ORVANTO_TEST_TIMEOUT") or 0)
    if limit <= 0:
        os.execvp(command[0], command)
    # A group of its own, so that the X server and programs the script started end with it; its
    # output unbuffered, so that what it printed before it was ended is all there.
    os.environ["PYTHONUNBUFFERED"] = "1"
    script_process = subprocess.Popen(command, start_new_session=True)

    def end_all(*_):
        try:
            os.killpg(script_process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: (end_all(), sys.exit(1)))
    try:
        sys.exit(script_process.wait(timeout=limit))
    except subprocess.TimeoutExpired:
        print(f"\n{os.path.basename(script)} passed its time limit of {limit:g} s and is ended", file=sys.stderr,
              flush=True)
    # An interrupt first: the script shows where it was waiting.
    try:
        os.killpg(script_process.pid, signal.SIGINT)
        script_process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        pass
    end_all()
    script_process.wait()
    sys.exit(1)


if __name__ == "__main__":
    main()
