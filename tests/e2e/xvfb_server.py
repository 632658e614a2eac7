"""An X server of the test's own, on a display number reserved for the test (ports.py), so that
tests running side by side never share one, in network namespaces of their own or not."""
import os
import subprocess

from ports import display_numbers, release_display


def start_xvfb(screen="1024x768x24"):
    """Starts Xvfb; returns (process, display number) once it accepts connections. A number whose lock
    or socket file is there belongs to an X server outside the tests, and is passed over."""
    for attempt, number in enumerate(display_numbers()):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            release_display(number)
            continue
        read_end, write_end = os.pipe()
        process = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", screen,
                                    "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as announcement:
            text = announcement.readline().strip()
        if text == str(number):
            return process, number
        process.kill()
        process.wait()
        release_display(number)
        if attempt >= 20:
            break
    raise AssertionError("Xvfb did not start")
