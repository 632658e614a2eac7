"""Python's json and xmlrpc judge our JSON and XML-RPC: they read what we write and we read theirs.
Hostile tree and JSON input (truncated, oversized, 100,000 deep) must fail cleanly, never crash."""
import gzip
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xmlrpc.client

TOOL = os.path.join(os.environ.get("ORVANTO_BUILD", "build"), "tools", "tree_judge")


def run(args, data):
    done = subprocess.run([TOOL] + args, input=data, capture_output=True, timeout=60)
    if done.returncode < 0:
        raise AssertionError(f"{args} crashed with signal {-done.returncode}")
    return done.returncode, done.stdout


def ours(args, data):
    code, out = run(args, data)
    if code != 0:
        raise AssertionError(f"{args} refused {data[:200]!r}")
    return out


def normalised(value):
    """Our numbers keep integers exactly and fractions with four decimals."""
    if isinstance(value, bool) or value is None or isinstance(value, str):
        return value
    if isinstance(value, int):
        return value
    if isinstance(value, float):
        return round(value, 4)
    if isinstance(value, list):
        return [normalised(v) for v in value]
    return {k: normalised(v) for k, v in value.items()}


SAMPLES = [
    {"a": 1, "b": "x\"y", "c": [1, 2.5, "s", True, False, None], "d": {}, "e": []},
    [0, -1, 123456789, 1234567890, -1234567890123456789, 12345678901234567890],
    {"text": "tab\tnew\nret\rquote\"back\\slash/ctl\x01\x1f", "uni": "caf\u00e9 \u20ac \U0001F600"},
    [[[[[[{"deep": [{"x": [None]}]}]]]]]],
    {"names with spaces": 1.25, "\u00e9": -0.5, "": "empty name"},
    "just a string",
    3.14159,
    [],
]


class JsonJudged(unittest.TestCase):
    def test_we_read_what_python_writes(self):
        for value in SAMPLES:
            for ascii_only in (True, False):
                for indent in (None, 2):
                    text = json.dumps(value, ensure_ascii=ascii_only, indent=indent).encode()
                    back = json.loads(ours(["json"], text))
                    self.assertEqual(back, normalised(value), text)

    def test_python_reads_what_we_write(self):
        for value in SAMPLES:
            written = ours(["json"], json.dumps(value).encode())
            self.assertEqual(json.loads(written), normalised(value))

    def test_every_byte_survives_our_writer(self):
        text = "".join(chr(c) for c in range(1, 128))
        written = ours(["json"], json.dumps(text).encode())
        self.assertEqual(json.loads(written), text)

    def test_bad_json_fails_cleanly(self):
        deep = b"[" * 100000 + b"]" * 100000
        cases = [deep, b"[" * 100000, b'{"a":' * 100000, b"[1,]", b'{"a":1', b'"open', b"1e",
                 b"x" * (1 << 20), b'"' + b"a" * (1 << 20), b"123456789012345678901"]
        text = json.dumps(SAMPLES[0]).encode()
        cases += [text[:n] for n in range(1, len(text) - 1)]
        for data in cases:
            code, _ = run(["json"], data)
            self.assertEqual(code, 1, data[:80])


class XmlRpcJudged(unittest.TestCase):
    PARAMS = (42, -7, 1.5, True, False, "text & <tags> caf\u00e9", [1, "two", [3.25]],
              {"name": "x", "list": [], "nested": {"k": 2}, "empty": {}}, 2147483647)

    def test_we_read_what_python_writes(self):
        call = xmlrpc.client.dumps(self.PARAMS, methodname="sales.total").encode()
        self.assertEqual(json.loads(ours(["xmlrpc-to-json"], call)),
                         {"methodName": "sales.total", "params": normalised(list(self.PARAMS))})
        reply = xmlrpc.client.dumps((list(self.PARAMS),), methodresponse=True).encode()
        self.assertEqual(json.loads(ours(["xmlrpc-to-json"], reply)), {"params": [normalised(list(self.PARAMS))]})

    def test_we_read_python_faults_and_nil(self):
        fault = xmlrpc.client.dumps(xmlrpc.client.Fault(4, "Too many"), methodresponse=True).encode()
        back = json.loads(ours(["xmlrpc-to-json"], fault))
        self.assertEqual(back, {"fault": {"faultCode": 4, "faultString": "Too many"}})
        nil = xmlrpc.client.dumps((None,), methodname="m", allow_none=True).encode()
        self.assertEqual(json.loads(ours(["xmlrpc-to-json"], nil)), {"methodName": "m", "params": [None]})

    def test_python_reads_what_we_write(self):
        call = {"methodName": "sales.request", "params": [
            42, -123456789, 2.5, True, None, "a<b&c \"q\" 'a'", [1, [2, []]],
            {"table": 12, "lines": [{"code": "P1", "qty": 1.5}], "none": {}}, 12345678901]}
        written = ours(["json-to-xmlrpc"], json.dumps(call).encode())
        params, method = xmlrpc.client.loads(written, use_builtin_types=True)
        self.assertEqual(method, "sales.request")
        self.assertEqual(list(params), [
            42, -123456789, 2.5, True, None, "a<b&c \"q\" 'a'", [1, [2, []]],
            {"table": 12, "lines": [{"code": "P1", "qty": 1.5}], "none": {}}, "12345678901"])


def deep_xml(depth):
    return b"<?xml?>" + b"<a>" * depth + b"x" + b"</a>" * depth


def deep_compact(depth):
    return b"<+a>" * depth + b"<a>x<>" + b"<>" * depth


def deep_bml(depth):
    return b"\0" + b"\1a\0" * depth + b"\2a\0x\0" + b"0" * depth


class TreesJudged(unittest.TestCase):
    TREE = b"<?xml version=\"1.0\"?><cfg><port>8080</port><list><x>y &amp; z</x></list><e></e></cfg>"

    def test_hostile_trees_fail_cleanly(self):
        for deep in (deep_xml, deep_compact, deep_bml):
            for data in (deep(100000), deep(100000)[:150000]):
                code, _ = run(["tree", "xml"], data)
                self.assertEqual(code, 1)
        for form in ("xml", "compact", "bml"):
            whole = ours(["tree", form], self.TREE)
            for n in range(len(whole) - (0 if form == "bml" else 2)):
                code, _ = run(["tree", "xml"], whole[:n])
                self.assertEqual(code, 1, (form, n))
        code, _ = run(["tree", "xml"], b"\0\2b\0\1\xff\xff\xff\x7f")
        self.assertEqual(code, 1)

    def test_forms_convert_into_each_other(self):
        xml = ours(["tree", "xml"], self.TREE)
        for form in ("compact", "bml"):
            self.assertEqual(ours(["tree", "xml"], ours(["tree", form], self.TREE)), xml)

    def test_files_round_trip_and_gzip_is_read_through(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "tree.bml")
            ours(["save", "bml", path], self.TREE)
            image = open(path, "rb").read()
            self.assertEqual(len(image), len(ours(["tree", "bml"], self.TREE)) + 4)
            self.assertEqual(ours(["load", "xml", path], b""), ours(["tree", "xml"], self.TREE))
            zipped = os.path.join(folder, "tree.gz")
            with gzip.open(zipped, "wb") as out:
                out.write(self.TREE.replace(b"<cfg>", b"<CFG>"))
            # Names read from a text file come in lower case.
            self.assertIn(b"<cfg>", ours(["load", "xml", zipped], b""))
            code, _ = run(["load", "xml", os.path.join(folder, "missing")], b"")
            self.assertEqual(code, 1)


if __name__ == "__main__":
    sys.exit(unittest.main())
