"""A Socket Port whose listener is down: its child hears of it once, and when a listener comes up
the job arrives exactly once (the child flushes the port after the error and sends the job again)."""
import os
import socket
import subprocess
import sys
import time

from ports import free_port

JOB = b"\x1b@ORDER 17: 2 x SOUP\n\x1dV\x01"




def main():
    tool = os.path.join(os.environ["ORVANTO_BUILD"], "tools", "socket_port_job")
    port = free_port()
    sender = subprocess.Popen([tool, str(port), "5"], stdout=subprocess.PIPE, text=True)
    # The child hears of the refused connection first.
    first = sender.stdout.readline()
    assert first == "error 2\n", first
    # The listener then stays down across the port's next tries (one each half second), which must
    # not tell the child again.
    time.sleep(1.5)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    listener.settimeout(5)
    connection, _ = listener.accept()
    connection.settimeout(0.5)
    received = b""
    deadline = time.time() + 5
    while time.time() < deadline:
        try:
            chunk = connection.recv(4096)
        except socket.timeout:
            if sender.poll() is not None:
                break
            continue
        if not chunk:
            break
        received += chunk
    output, _ = sender.communicate(timeout=10)
    lines = output.split("\n")
    again = [line for line in lines if line.startswith("error ")]
    assert again == [], output
    assert received == JOB, received
    assert "errors 1 status 0" in output, output
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
