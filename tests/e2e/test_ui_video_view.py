"""The video view on an X display: a clip from our own encoder plays centred on black close to its
source, then the view says that no video is available; cut and damaged streams end on their own.
ORVANTO_SHOTS=/dir keeps the screens."""

import os
import queue
import shutil
import struct
import subprocess
import tempfile
import threading
import unittest

from program_site import BUILD, SETPRIV
from xvfb_server import start_xvfb

TOOL = os.path.join(os.path.abspath(BUILD), "tools", "ui_video")
CONFIG = os.path.join(os.path.abspath(BUILD), "config")
WIDTH, HEIGHT, FRAMES, PAUSE_MS = 96, 64, 16, 100
BARS = ((0, 0, 255), (0, 200, 0), (255, 255, 0), (255, 255, 255))


def source_pixel(frame, x, y):
    """A gradient over bars of plain colours, and a red square moving one macro-block a frame."""
    if 16 <= y < 32 and 16 * (frame % 5) <= x < 16 * (frame % 5) + 16:
        return 230, 40, 50
    if y >= 48:
        return BARS[x * 4 // WIDTH]
    return 40 + x, 60 + 2 * y, 150


def raw_clip():
    out = bytearray(struct.pack("<HH", WIDTH, HEIGHT))
    for f in range(FRAMES):
        for y in range(HEIGHT):
            for x in range(WIDTH):
                out += bytes(source_pixel(f, x, y))
        out += struct.pack("<H", PAUSE_MS)
    return bytes(out)


def screen_pixels(xwd):
    """(width, height, bytes RGB) of an xwd screen dump, through ImageMagick."""
    ppm = subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=xwd, capture_output=True, check=True, timeout=30).stdout
    fields, position = [], 0
    while len(fields) < 4:
        end = ppm.index(b"\n", position)
        line, position = ppm[position:end], end + 1
        if not line.startswith(b"#"):
            fields += line.split()
    magic, width, height, top = fields
    assert magic == b"P6" and top == b"255"
    return int(width), int(height), ppm[position:]


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwd") and shutil.which("convert"),
                     "Xvfb, xwd and ImageMagick are needed")
class VideoView(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvanto_video_")
        cls.clip = os.path.join(cls.folder, "clip.ov")
        done = subprocess.run([TOOL, "encode", os.path.join(cls.folder, "model"), cls.clip], input=raw_clip(),
                              capture_output=True, timeout=60)
        assert done.returncode == 0, done.stderr
        cls.xvfb, number = start_xvfb("800x600x24")
        cls.env = {k: v for k, v in os.environ.items() if k not in ("POSTO", "VNCEXCLUSIVE", "FRAMEBUFFER")}
        cls.env.update(DISPLAY=":%d" % number, GEOMETRY="800x600+0+0")

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def play(self, path, duration):
        command = (list(SETPRIV) if os.geteuid() == 0 else []) + [TOOL, "play", CONFIG, path, str(duration), "60"]
        program = subprocess.Popen(command, env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(raw.decode().strip()) for raw in program.stdout],
                         daemon=True).start()
        self.addCleanup(program.stdout.close)
        self.addCleanup(program.wait)
        self.addCleanup(lambda: program.poll() is None and program.kill())

        def wait_for(word, timeout=30):
            seen = []
            while True:
                try:
                    line = lines.get(timeout=timeout)
                except queue.Empty:
                    raise AssertionError("no %r line from the tool; saw %r" % (word, seen))
                seen.append(line)
                if line.startswith(word):
                    return line

        def finish():
            program.stdin.write(b"quit\n")
            program.stdin.close()
            wait_for("end")
            self.assertEqual(program.wait(timeout=30), 0)

        return wait_for, finish

    def shot(self, name):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True,
                             timeout=30).stdout
        shots = os.environ.get("ORVANTO_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            with open(os.path.join(shots, name + ".xwd"), "wb") as f:
                f.write(xwd)
        return screen_pixels(xwd)

    def test_a_clip_plays_close_to_its_source_and_then_the_view_says_so(self):
        wait_for, finish = self.play(self.clip, -1)
        x1, y1, x2, y2 = map(int, wait_for("playing").split()[1:])
        left, top = x1 + (x2 - x1 - WIDTH + 1) // 2, y1 + (y2 - y1 - HEIGHT + 1) // 2
        width, _, screen = self.shot("video-playing")

        def shown(x, y):
            offset = 3 * (y * width + x)
            return tuple(screen[offset:offset + 3])

        # The parts that every frame shares: the gradient above and below the square's band and
        # the colour bars, each within a few steps of its source.
        errors = [abs(a - b) for y in list(range(2, 14)) + list(range(34, 46)) + list(range(50, 62))
                  for x in range(2, WIDTH - 2, 3)
                  for a, b in zip(shown(left + x, top + y), source_pixel(0, x, y))]
        self.assertLess(sum(errors) / len(errors), 4)
        self.assertLess(max(errors), 40)
        for x, y in ((x1 + 2, y1 + 2), (x2 - 2, y2 - 2), (left - 2, top + 20), (left + WIDTH + 1, top + 20),
                     (left + 20, top - 2), (left + 20, top + HEIGHT + 1)):
            self.assertEqual(shown(x, y), (0, 0, 0), (x, y))

        wait_for("stopped", timeout=FRAMES * PAUSE_MS / 1000 + 20)
        width, _, screen = self.shot("video-stopped")
        frame_area = [shown(left + x, top + y) for y in range(0, HEIGHT, 2) for x in range(0, WIDTH, 2)]
        self.assertTrue(all(p == (0, 0, 0) for p in frame_area))
        # "Video not available." in white at the view's top-left corner.
        text = [shown(x, y) for y in range(y1 + 4, y1 + 20) for x in range(x1 + 4, x1 + 120)]
        self.assertGreater(sum(1 for p in text if min(p) > 200), 40)
        finish()

    def test_cut_and_damaged_streams_end_on_their_own(self):
        with open(self.clip, "rb") as f:
            good = f.read()
        variants = {"cut inside the header": good[:7], "cut inside a record": good[:len(good) // 2 + 3]}
        for bit in range(12 * 8, len(good) * 8, len(good) * 8 // 9):
            flipped = bytearray(good)
            flipped[bit // 8] ^= 1 << (bit % 8)
            variants["bit %d flipped" % bit] = bytes(flipped)
        for name, data in variants.items():
            with self.subTest(name):
                path = os.path.join(self.folder, "damaged.ov")
                with open(path, "wb") as f:
                    f.write(data)
                wait_for, finish = self.play(path, -2)
                wait_for("stopped", timeout=2 * FRAMES * PAUSE_MS / 1000 + 20)
                finish()


if __name__ == "__main__":
    unittest.main()
