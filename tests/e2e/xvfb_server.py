"""An X server of the test's own. Xvfb picks a free display number itself (-displayfd), so tests
running side by side never share one."""
import os
import subprocess


def start_xvfb(screen="1024x768x24"):
    """Starts Xvfb; returns (process, display number) once it accepts connections."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as announcement:
        text = announcement.readline().strip()
    if not text.isdigit():
        process.kill()
        process.wait()
        raise AssertionError("Xvfb did not start")
    return process, int(text)
