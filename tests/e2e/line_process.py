"""A program under test that talks in lines: what it prints is collected by a thread, so that a
test waits for a line (never for a fixed time) and sends commands on its standard input."""
import queue
import subprocess
import threading
import time


class LineProcess:
    def __init__(self, command, env=None, cwd=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env, cwd=cwd)
        self.lines = queue.Queue()
        self.all_lines = []
        # The reader alone reads the output, up to its end; the pipe is closed only once it is done.
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\r\n")
            self.all_lines.append(line)
            self.lines.put(line)

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def wait_for(self, text, timeout=30, start=False):
        """The first new line holding text (beginning with it, with start); AssertionError with the
        last lines seen when none comes within timeout seconds."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no %r line; saw %r" % (text, seen[-15:]))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            seen.append(line)
            if line.startswith(text) if start else text in line:
                return line

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()

    def stop(self, quit_command="quit", timeout=10):
        """Asks the program to end, killing it when it does not."""
        if self.process.poll() is None:
            try:
                self.send(quit_command)
                self.process.wait(timeout=timeout)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass  # what was still buffered for a program that has ended
        # Closing the output under the reader would break its read in the middle; once the program
        # has ended, the reader comes to the end of the output by itself. A program it started may
        # still hold the pipe: then the reader is left to it, and the pipe with it.
        self.reader.join(timeout)
        if not self.reader.is_alive():
            self.process.stdout.close()
