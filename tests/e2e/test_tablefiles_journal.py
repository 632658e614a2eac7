"""A child process commits two-table transactions through the journal and reports each one on a
pipe. Killed at random moments, or stopped by a failure injected at each write, sync and rename in
turn, it always leaves every reported transaction on disk and none half there. A crash log built
here by hand replays to the same files twice, and without its end marker it changes nothing."""
import os
import random
import struct
import subprocess
import tempfile
import threading
import unittest

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "tablefiles_journal")
END_MARKER = 0xC4B3A291
CHUNK_MAGIC = 0x12783456


def apply(model, operations):
    model = {"x": dict(model["x"]), "y": dict(model["y"])}
    for operation in filter(None, operations.split(";")):
        words = operation.split(" ")
        if words[1] == "put":
            model[words[0]][int(words[2])] = words[3]
        else:
            model[words[0]].pop(int(words[2]), None)
    return model


def parse_state(line):
    words = line.split(" ")
    assert words[0] == "state" and words[1] == "x" and words[3] == "y", line
    state = {}
    for table, text in (("x", words[2]), ("y", words[4])):
        state[table] = {int(k): v for k, v in (item.split("=") for item in filter(None, text.split(",")))}
    return state


class Child:
    """One run of the tool, read line by line; a watchdog ends a run that hangs."""

    def __init__(self, folder, transactions, seed, fault=()):
        self.process = subprocess.Popen([TOOL, folder, str(transactions), str(seed), *map(str, fault)],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.watchdog = threading.Timer(60, self.process.kill)
        self.watchdog.start()
        self.record_size = None
        self.state = None
        self.done = []        # operations of the transactions reported done, in order
        self.in_flight = None  # operations of a transaction begun and not reported done
        self.unfailed = False  # the injected failure was never reached

    def read_line(self):
        line = self.process.stdout.readline()
        if not line:
            return None
        line = line.rstrip("\n")
        if line.startswith("recordsize "):
            self.record_size = int(line.split(" ")[1])
        elif line.startswith("state "):
            self.state = parse_state(line)
        elif line.startswith("begin "):
            self.in_flight = line.split(" ", 2)[2]
        elif line == "unfailed":
            self.unfailed = True
        elif line.startswith("done "):
            self.done.append(self.in_flight)
            self.in_flight = None
        return line

    def finish(self, kill=False):
        if kill:
            self.process.kill()
        while self.read_line() is not None:
            pass
        code = self.process.wait()
        self.process.stdout.close()
        self.watchdog.cancel()
        return code


class JournalSurvivesCrashes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = self.folder.name
        self.model = {"x": {}, "y": {}}
        self.candidates = [self.model]

    def tearDown(self):
        self.folder.cleanup()

    def check_state(self, state, context):
        self.assertIn(state, self.candidates, context)
        self.model = state

    def account(self, child):
        """After a run: the state must hold every reported transaction, and the one in flight wholly or not at all."""
        model = self.model
        for operations in child.done:
            model = apply(model, operations)
        self.candidates = [model]
        if child.in_flight is not None:
            self.candidates.append(apply(model, child.in_flight))

    def read_state(self, context):
        child = Child(self.path, 0, 0)
        code = child.finish()
        self.assertEqual(code, 0, context)
        self.check_state(child.state, context)
        self.candidates = [self.model]
        return child

    def test_kill_at_random_moments(self):
        chooser = random.Random(20261228)
        for round_number in range(25):
            child = Child(self.path, 1000000, round_number + 1)
            while child.state is None:
                self.assertIsNotNone(child.read_line(), "the child ended before its state")
            self.check_state(child.state, "round %d" % round_number)
            target = chooser.randrange(0, 40)
            while len(child.done) < target and child.read_line() is not None:
                pass
            child.finish(kill=True)
            self.account(child)
        self.read_state("after the last kill")

    def test_failure_at_each_write_sync_and_rename(self):
        seed = 100
        for kind in ("write", "sync", "rename"):
            for call in range(1, 80):
                seed += 1
                child = Child(self.path, 4, seed, (kind, call))
                code = child.finish()
                self.assertIn(code, (0, 3, 5), "%s %d" % (kind, call))
                if child.state is not None:
                    self.check_state(child.state, "%s %d at start" % (kind, call))
                self.account(child)
                self.read_state("after a failed %s number %d" % (kind, call))
                if child.unfailed:
                    break
            else:
                self.fail("a %s failure was still reached after 80 calls" % kind)

    def build_log(self, record_size, entries, end=True):
        chunks = []
        for table, flags, code, name in entries:
            record = struct.pack("<i", code) + name.encode().ljust(11, b"\0")
            record = record.ljust(record_size, b"\0")
            chunks.append(struct.pack("<I", 0) + ("files.data." + table).encode().ljust(64, b"\0") +
                          struct.pack("<HBB", 1, flags, 0) + record)
        if end:
            chunks.append(struct.pack("<I", END_MARKER))
        data = struct.pack("<II", CHUNK_MAGIC, len(chunks))
        for chunk in chunks:
            data += struct.pack("<I", len(chunk)) + chunk
        with open(os.path.join(self.path, "temp", "transact.log"), "wb") as log:
            log.write(data)

    def files(self):
        result = {}
        for table in ("x", "y"):
            with open(os.path.join(self.path, "files", "data", table + ".000"), "rb") as file:
                result[table] = file.read()
        return result

    def test_hand_built_log_replays_to_the_same_files(self):
        child = self.read_state("fresh folder")
        record_size = child.record_size
        entries = [("x", 1, 1, "one"), ("x", 1, 2, "two"), ("y", 1, 7, "seven"), ("x", 1, 3, "three"),
                   ("x", 2, 2, ""), ("y", 1, 7, "SEVEN")]
        self.build_log(record_size, entries)
        self.candidates = [{"x": {1: "one", 3: "three"}, "y": {7: "SEVEN"}}]
        self.read_state("first replay")
        first = self.files()
        self.assertEqual(first["x"], b"     1one       \r\n     3three     \r\n")
        self.assertFalse(os.path.exists(os.path.join(self.path, "temp", "transact.log")))

        self.build_log(record_size, entries)
        self.read_state("second replay")
        self.assertEqual(self.files(), first)

        self.build_log(record_size, [("x", 1, 1, "changed"), ("y", 2, 7, "")], end=False)
        self.read_state("log without its end marker")
        self.assertEqual(self.files(), first)
        self.assertFalse(os.path.exists(os.path.join(self.path, "temp", "transact.log")))


if __name__ == "__main__":
    unittest.main()
