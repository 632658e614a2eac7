"""A simulated Cashlogy recycler on a loopback TCP listener (ports 25000-25999): it answers each
'#'-field command of the till with one reply and keeps a ledger of every cent taken in and paid out.
Replies can be cut after a number of bytes, held back, or not sent at all (a cut link)."""

import socket
import threading
import time

PORTS = range(25000, 26000)


class SimulatedCashlogy:
    def __init__(self):
        self.taken_in = self.given_out = 0
        self.inserted = 0
        self.accepting = False
        self.cancelled = False
        self.pay_limit = 10 ** 9
        self.silent = False
        self.cut_after = None      # bytes of each reply sent before a pause and the rest
        self.insert_on_start = 0   # cents the guest puts in when acceptance starts
        self.hold = None           # replies to commands with this prefix wait for release()
        self.held = []
        self.error_codes = []
        self.cycles = 4321
        self.dispensable = {2000: 2, 1000: 5, 500: 4, 200: 10, 100: 10, 50: 10, 20: 10, 10: 10}
        self.stacker = {5000: 1}
        self.commands = []
        self.changed = threading.Condition()
        self.connection = None
        self.listener = self.bind()
        self.port = self.listener.getsockname()[1]
        self.stopped = False
        threading.Thread(target=self.serve, daemon=True).start()

    @staticmethod
    def bind():
        for port in PORTS:
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                listener.bind(("127.0.0.1", port))
            except OSError:
                listener.close()
                continue
            listener.listen(1)
            listener.settimeout(0.2)
            return listener
        raise AssertionError("no free port in 25000-25999")

    def stop(self):
        self.stopped = True
        self.listener.close()

    def wait(self, condition, timeout=30):
        deadline = time.monotonic() + timeout
        with self.changed:
            while not condition():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.changed.wait(left)
        return True

    def count(self, prefix):
        return sum(1 for c in self.commands if c.startswith(prefix))

    def insert(self, cents):
        with self.changed:
            if self.accepting:
                self.inserted += cents
                self.taken_in += cents

    def release(self):
        held, self.held = self.held, []
        self.hold = None
        for reply in held:
            self.send(reply)

    # --- the line ---

    def serve(self):
        while not self.stopped:
            try:
                connection, _ = self.listener.accept()
            except (socket.timeout, OSError):
                continue
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            connection.settimeout(0.2)
            self.connection = connection
            buffer = b""
            while not self.stopped:
                try:
                    chunk = connection.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    break
                if not chunk:
                    break
                if self.silent:
                    continue
                buffer += chunk
                while True:
                    length = self.command_length(buffer)
                    if not length:
                        break
                    command, buffer = buffer[:length].decode(), buffer[length:]
                    with self.changed:
                        self.commands.append(command)
                        reply = self.answer(command)
                        self.changed.notify_all()
                    if self.hold and command.startswith(self.hold):
                        self.held.append(reply)
                    else:
                        self.send(reply)
            connection.close()

    def send(self, reply):
        data = reply.encode()
        try:
            if self.cut_after and len(data) > self.cut_after:
                self.connection.sendall(data[:self.cut_after])
                time.sleep(0.1)  # the rest comes apart, so that the till reads the reply in two pieces
                data = data[self.cut_after:]
            self.connection.sendall(data)
        except OSError:
            pass

    @staticmethod
    def command_length(buffer):
        if len(buffer) < 3:
            return 0
        verb = chr(buffer[1])
        fields = {"B": 3, "P": 4, "U": 4, "V": 2, "A": 1, "W": 1, "S": 1}.get(verb, 0)
        if verb == "?" and len(buffer) > 3 and chr(buffer[3]).isdigit():
            fields = 1
        at = 2
        for _ in range(fields):
            at = buffer.find(b"#", at + 1)
            if at < 0:
                return 0
        return at + 1

    # --- the machine ---

    def pay(self, cents):
        asked, paid = min(cents, self.pay_limit), 0
        for value in sorted(self.dispensable, reverse=True):
            while self.dispensable[value] > 0 and paid + value <= asked:
                paid += value
                self.dispensable[value] -= 1
        self.given_out += paid
        self.inserted = 0
        return paid

    @staticmethod
    def listing(items):
        coins = ",".join("%d:%d" % (v, n) for v, n in sorted(items.items()) if v <= 200)
        notes = ",".join("%d:%d" % (v, n) for v, n in sorted(items.items()) if v > 200)
        return coins + (";" + notes if notes else "")

    def answer(self, command):
        verb = command[1]
        argument = command[3:command.find("#", 3)] if len(command) > 3 else ""
        if verb in "BA":
            self.accepting, self.cancelled, self.inserted = True, False, 0
            if self.insert_on_start:
                threading.Timer(0.3, self.insert, (self.insert_on_start,)).start()
            return "#0#"
        if verb == "Q":
            return "#0#%d#" % self.inserted
        if verb == "J":
            if not self.cancelled:
                self.inserted = 0
            self.accepting = False
            return "#0#"
        if verb == "!":
            self.cancelled, self.accepting = True, False
            return "#0#"
        if verb == "P":
            return "#0#%d#" % self.pay(int(argument))
        if verb == "W":
            if argument == "1":
                self.cycles = 50000
                return "#0#"
            return "#0#%d#" % self.cycles
        if verb == "Y":
            return "#0#%s#%s#" % (self.listing(self.dispensable), self.listing(self.stacker))
        if verb == "U":
            total = 0
            for item in argument.replace(";", ",").split(","):
                if item:
                    value, count = (int(x) for x in item.split(":"))
                    total += value * count
                    self.dispensable[value] -= count
            self.given_out += total
            return "#0#%s#" % argument
        if verb == "V":
            total = sum(v * n for v, n in self.dispensable.items())
            self.given_out += total
            self.dispensable = {}
            return "#0#%d#" % total
        if verb == "S":
            return "#0#5000#"
        if verb == "?":
            if argument:
                return "#0#%s|2|x|Stacker is full, the notes cannot be stored|Empty the stacker|videos\\63 Stacker Collect.avi#" % argument
            codes, self.error_codes = ",".join(self.error_codes), []
            return "#0#%s#" % codes
        return "#0#"


if __name__ == "__main__":
    machine = SimulatedCashlogy()
    print("Cashlogy simulated on 127.0.0.1:%d; type cents to insert, an empty line to quit" % machine.port, flush=True)
    for line in iter(input, ""):
        machine.insert(int(line))
        print("taken in %d, paid out %d" % (machine.taken_in, machine.given_out), flush=True)
    machine.stop()
