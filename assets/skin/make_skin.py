"""Writes the skin group file (config/orvtsc00.301: skin.xml and its pictures) and the desktop
picture (config/orvtsc00.401, a scrambled PNG).

The look: dark and flat, one accent colour (a clear blue), round corners on windows and buttons,
white captions. Every measure is drawn for the cell size of its variant (8, 10 and 12 pixels for the
640, 800 and 960 variants) so that nothing is stretched on those screens.

Button pictures hold weights, not colours (the skin sets usemasks): blue is the weight of the
window colour, green of the button colour and red (up to 128) of the picture's redcolor; red above
128 is transparency. Tile sheets and table pictures hold their colours as they are.

usage: make_skin.py SKIN_FILE DESKTOP_FILE
"""
import io
import os
import random
import struct
import sys

from PIL import Image, ImageDraw

ACCENT = (0x2F, 0x9B, 0xF0)
TITLE = (0x15, 0x18, 0x1D)
BODY = (0x24, 0x29, 0x30)
# The button colour of the pictures' green weights; black, so that only "CORBOT" tints buttons.
FOREGROUND = (0, 0, 0)
BUTTON_TINT = 24
TOOLBAR_GREEN = 200
EDGE = (0x3A, 0x41, 0x4C)
# The back control on the escape bar: the button face, so that it reads as one more button.
BACK_FACE = (0x47, 0x4E, 0x5A)
ARROW = (0xF5, 0xF6, 0xF8)
VARIANTS = {640: 8, 800: 10, 960: 12}
SUPERSAMPLE = 4


def hex_colour(rgb):
    return "#%02X%02X%02X" % rgb


def redcolor_for(face):
    """The redcolor that a red weight of 128 turns into the face colour."""
    return tuple(min(255, round(c * 255 / 128)) for c in face)


def coverage_mask(size, box, radius):
    """An anti-aliased rounded rectangle: 255 inside, 0 outside."""
    w, h = size
    big = Image.new("L", (w * SUPERSAMPLE, h * SUPERSAMPLE), 0)
    x1, y1, x2, y2 = box
    ImageDraw.Draw(big).rounded_rectangle(
        (x1 * SUPERSAMPLE, y1 * SUPERSAMPLE, (x2 + 1) * SUPERSAMPLE - 1, (y2 + 1) * SUPERSAMPLE - 1),
        radius=radius * SUPERSAMPLE, fill=255)
    return big.resize((w, h), Image.LANCZOS)


def window_sheet(cell):
    """16 x 14 tiles: rows 0-2 the title bar with an accent line below, a flat body, a one-pixel
    edge, round outer corners. Every middle tile of a row or column is the same, since the frame
    picks them at random. Returns the sheet over black and over white."""
    w, h = 16 * cell, 14 * cell
    line = max(2, cell // 5)
    inset = cell // 2
    body = Image.new("RGB", (w, h), BODY)
    draw = ImageDraw.Draw(body)
    draw.rectangle((0, 0, w - 1, 3 * cell - 1), fill=TITLE)
    draw.rectangle((0, 3 * cell - line, w - 1, 3 * cell - 1), fill=ACCENT)
    # The outer ring: half a cell of frame, the rest of the ring cell clear, so windows look thin
    # and their corners round; a one-pixel edge sets them off from the desktop.
    shape = coverage_mask((w, h), (inset, inset, w - 1 - inset, h - 1 - inset), cell)
    inner = coverage_mask((w, h), (inset + 1, inset + 1, w - 2 - inset, h - 2 - inset), cell - 1)
    body = Image.composite(body, Image.new("RGB", (w, h), EDGE), inner)
    over_black = Image.composite(body, Image.new("RGB", (w, h), (0, 0, 0)), shape)
    over_white = Image.composite(body, Image.new("RGB", (w, h), (255, 255, 255)), shape)
    return over_black, over_white


def button_picture(cell, tint):
    """A 6 x 6-cell button in weights: red 128 for the face, green as a tint of the button colour,
    red 255 (transparent) outside the round corners. The corner is cut hard at half coverage:
    a partly clear pixel would lose its face colour and show a dark fringe."""
    size = 6 * cell
    shape = coverage_mask((size, size), (1, 1, size - 2, size - 2), max(3, cell * 2 // 3))
    picture = Image.new("RGB", (size, size))
    pixels = picture.load()
    cover = shape.load()
    for y in range(size):
        for x in range(size):
            pixels[x, y] = (128, tint, 0) if cover[x, y] >= 128 else (255, 0, 0)
    return picture


def table_picture(cell, fill, down):
    w, h = 10 * cell, 6 * cell
    picture = Image.new("RGB", (w, h), BODY)
    draw = ImageDraw.Draw(picture)
    shade = tuple(max(0, c - 24) for c in fill) if down else fill
    draw.rectangle((1, 1, w - 2, h - 2), fill=shade)
    draw.rectangle((1, h - 1 - max(2, cell // 4), w - 2, h - 2), fill=tuple(min(255, c + 40) for c in fill))
    return picture


def toolbar_button(cell, face_red):
    """One 8 x 7-cell toolbar button in weights: a face of window colour (blue) or of the
    picture's redcolor (red), a one-pixel separator on the left and at the bottom. The face's
    green weight takes the button colour: nothing with the skin's black foreground, but toolbar
    button 7, whose copies the program recolours with a light button colour, gets a light face
    for its dark icon and caption."""
    button = Image.new("RGB", (8 * cell, 7 * cell))
    pixels = button.load()
    for y in range(7 * cell):
        for x in range(8 * cell):
            edge = x == 0 or y == 7 * cell - 1
            pixels[x, y] = (0, 40, 60) if edge else (face_red, TOOLBAR_GREEN, 0 if face_red else 96)
    return button


def back_control(strip, box, cell):
    """The escape bar drawn as what it is: a raised face with a back arrow, over the part of the
    logo strip that a press there leaves the window from."""
    x1, y1, x2, y2 = box
    w, h = strip.size
    shape = coverage_mask((w, h), box, max(3, cell * 2 // 3))
    face = Image.new("RGB", (w, h), BACK_FACE)
    strip.paste(Image.composite(face, strip, shape))
    draw = ImageDraw.Draw(strip)
    # The arrow, a third of the narrow side long, in the caption colour.
    cx, cy = (x1 + x2) // 2, (y1 + y2) // 2
    size = max(6, min(x2 - x1, y2 - y1) * 2 // 5)
    stroke = max(2, cell // 4)
    draw.line((cx - size // 2, cy, cx + size // 2, cy), fill=ARROW, width=stroke)
    draw.line((cx - size // 2, cy, cx, cy - size // 2), fill=ARROW, width=stroke)
    draw.line((cx - size // 2, cy, cx, cy + size // 2), fill=ARROW, width=stroke)
    r = stroke // 2
    for px, py in ((cx - size // 2, cy), (cx + size // 2, cy), (cx, cy - size // 2), (cx, cy + size // 2)):
        draw.ellipse((px - r, py - r, px + r, py + r), fill=ARROW)


def toolbar_pictures(cell, landscape):
    """Console, LED and logo strip, flat in the title colour. The strip carries the back control
    where the escape bar lies: from row 15 down beside the toolbar, and along the left of the bar
    below it in portrait (the logo stands at its centre, the drawer zone at its right)."""
    console_size = (8 * cell, 11 * cell) if landscape else (4 * cell, 7 * cell)
    console = Image.new("RGB", console_size, TITLE)
    ImageDraw.Draw(console).rectangle((0, 0, console_size[0] - 1, console_size[1] - 1), outline=EDGE)
    strip_size = (7 * cell, 60 * cell) if landscape else (60 * cell, 7 * cell)
    strip = Image.new("RGB", strip_size, TITLE)
    if landscape:
        back_control(strip, (cell // 2, 16 * cell, 7 * cell - 1 - cell // 2, 60 * cell - 1 - cell // 2), cell)
    else:
        back_control(strip, (cell // 2, cell // 2, 22 * cell, 7 * cell - 1 - cell // 2), cell)
    led = Image.new("RGB", (cell, cell), ACCENT)
    return console, strip, led


def element(name, children):
    """An element whose children are (name, text) pairs; a list of texts is joined as inner XML."""
    inner = "".join("<%s>%s</%s>" % (key, "".join(value) if isinstance(value, list) else value, key)
                    for key, value in children)
    return "<%s>%s</%s>" % (name, inner, name)


def layer(x=0, y=0, effect="COPY", colour="-1"):
    return "<layer><x>%d</x><y>%d</y><effect>%s</effect><color>%s</color></layer>" % (x, y, effect, colour)


def bmp(image):
    data = io.BytesIO()
    image.convert("RGB").save(data, "BMP")
    return data.getvalue()


def skin_files():
    files = {}
    parts = ["<skin>", "<options><version>2015</version></options>"]
    button_face = {"up": (0x47, 0x4E, 0x5A), "down": (0x2E, 0x68, 0x94), "disable": (0x39, 0x3D, 0x44)}
    # A printed bill is red, as on the table map and in the list of open tables.
    tables = {"free": (0x2E, 0x4A, 0x3A), "check": (0xA0, 0x1E, 0x1E),
              "inuse": (0x1E, 0x5F, 0x95), "reserved": (0x55, 0x3A, 0x70)}
    for width, cell in VARIANTS.items():
        suffix = str(width)
        pictures = []

        def add(name, image, redcolor=None):
            file = "%s%s.bmp" % (name, suffix)
            files[file] = bmp(image)
            children = [("file", file)]
            if redcolor is not None:
                children.append(("redcolor", hex_colour(redcolor)))
            pictures.append(element(name, children))

        over_black, over_white = window_sheet(cell)
        add("framesheet", over_black)
        add("framealpha", over_white)
        for state, face in button_face.items():
            add("button" + state, button_picture(cell, BUTTON_TINT), redcolor_for(face))
        for state, fill in tables.items():
            add("table%sup" % state, table_picture(cell, fill, False))
            add("table%sdown" % state, table_picture(cell, fill, True))
        for orientation, landscape in (("v", True), ("h", False)):
            console, strip, led = toolbar_pictures(cell, landscape)
            add("toolbarbutton" + orientation, toolbar_button(cell, 0), redcolor_for((0x2C, 0x32, 0x3B)))
            add("toolbardown" + orientation, toolbar_button(cell, 128), redcolor_for(button_face["down"]))
            add("toolbarconsole" + orientation, console)
            add("toolbarlogo" + orientation, strip)
            add("toolbarled" + orientation, led)

        parts.append(element("OPTIONS" + suffix, [
            ("usemasks", "1"), ("maskbrightness", "1.0"), ("shadow_bevel", "1"), ("label", "#FFFFFF"),
            ("keyboard", "#3A414C"), ("background", hex_colour(BODY)), ("foreground", hex_colour(FOREGROUND))]))
        parts.append("<BITMAPS%s>%s</BITMAPS%s>" % (suffix, "".join(pictures), suffix))
        # Lighter than the face by far, since the disabled veil halves the difference.
        grey = hex_colour((0xCC, 0xCC, 0xCC))
        styles = {
            "textoutline": [layer()],
            # A darkened rim around each caption keeps a white caption readable where a button
            # shows a light picture under it (the table map's area buttons); on the dark faces it
            # does not show, and on the light family faces it only darkens the light around black.
            "caption": [layer(x=dx, y=dy, effect="LIGHT", colour="-70")
                        for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))] + [layer()],
            "captiondisabled": [layer(colour=grey)],
            "hotkey": [],
            # The toolbar asks for black on its last button; on this dark face its caption stays
            # white like the others.
            # Toolbar button 7 has a light face: its caption keeps the program's dark colour.
            "toolbaroutline_light": [layer()],
            # The LED names start 0.7 cell further left, so that the longest ends before the LED
            # of column 70.
            "console": [layer(x=-(7 * cell) // 10, colour=hex_colour((0xC8, 0xCD, 0xD4)))],
            "clock": [layer(colour="#FFFFFF")],
            "money": [layer()],
        }
        parts.append("<TEXTSTYLES%s>%s</TEXTSTYLES%s>" % (
            suffix, "".join("<%s>%s</%s>" % (name, "".join(layers), name) for name, layers in styles.items()),
            suffix))
        parts.append(element("WINDOW" + suffix, [
            ("captionstyle", "caption"), ("focusbmp", "framesheet"), ("alpha", "framealpha")]))
        bars = []
        for child, orientation in (("verticaltoolbar", "v"), ("horizontaltoolbar", "h")):
            bars.append(element(child, [
                ("logocafe", "toolbarlogo" + orientation), ("buttonsdis", "toolbarbutton" + orientation),
                ("buttonsup", "toolbarbutton" + orientation), ("buttonsdown", "toolbardown" + orientation),
                ("hotkeystyle", "hotkey"), ("hotkeyoffx", "-4"), ("hotkeyoffy", "4"),
                ("capstyle", "toolbaroutline_light"), ("capoffx", "0"), ("capoffy", str(5 * cell)),
                ("iconoffx", str(5 * cell // 2)), ("iconoffy", str(cell // 2)),
                ("console", element("console", [
                    ("bitmapcafe", "toolbarconsole" + orientation), ("activeled", "toolbarled" + orientation),
                    ("activebusy", "toolbarled" + orientation), ("style", "console"), ("capsstyle", "console"),
                    ("clockstyle", "clock")])[len("<console>"):-len("</console>")]),
            ]))
        parts.append("<TOOLBAR%s>%s</TOOLBAR%s>" % (suffix, "".join(bars), suffix))
        table = "".join("<%s%sbmp>table%s%s</%s%sbmp>" % (state, updown, state, updown, state, updown)
                        for state in tables for updown in ("up", "down"))
        parts.append(element("BUTTON" + suffix, [
            ("upbmp", "buttonup"), ("downbmp", "buttondown"), ("disablebmp", "buttondisable"),
            ("capstyleup", "caption"), ("capstyledown", "caption"), ("capstyledisable", "captiondisabled"),
            ("hotkeystyle", "hotkey"), ("hotkeyoffx", "0"), ("hotkeyoffy", "0"), ("clipmargin", "1"),
            ("tablebutton", [table, "<moneystyle>money</moneystyle>"])]))
    parts.append("</skin>")
    files["skin.xml"] = ('<?xml version="1.0" encoding="UTF-8"?>\n' + "".join(parts) + "\n").encode()
    return files


def group_file(files, key=0x5A):
    """A read-only group file: magic and count, then 64-byte entries (offset, size, name) combined
    with the key byte, then the members."""
    names = sorted(files)
    offset = 8 + 64 * len(names)
    directory = b""
    body = b""
    for name in names:
        data = files[name]
        entry = struct.pack("<II56s", offset + len(body), len(data), name.encode())
        directory += bytes(b ^ key for b in entry)
        body += data
    return struct.pack("<II", (0x3AC2CA << 8) | key, len(names)) + directory + body


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray(len(data))
    i = j = 0
    for k, byte in enumerate(data):
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out[k] = byte ^ state[(state[i] + state[j]) % 256]
    return bytes(out)


def desktop_picture():
    """650 x 600: a calm dark gradient with a faint accent glow low on the right, no pattern that
    could show seams when scaled. The glow fades out smoothly (no edge where it starts) and a fixed
    fine noise of under one level breaks up the bands of so dark a gradient."""
    width, height = 650, 600
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    noise = random.Random(401)
    top, bottom = (0x1A, 0x1E, 0x24), (0x10, 0x12, 0x16)
    for y in range(height):
        t = y / (height - 1)
        for x in range(width):
            d = min(1.0, ((x - 560) ** 2 + (y - 540) ** 2) / 300.0 ** 2)
            glow = (1.0 - d) ** 2 * 0.10
            jitter = noise.random() - 0.5
            pixels[x, y] = tuple(max(0, min(255, round(a + (b - a) * t + (c - (a + (b - a) * t)) * glow + jitter)))
                                 for a, b, c in zip(top, bottom, ACCENT))
    data = io.BytesIO()
    image.convert("RGBA").save(data, "PNG")
    return data.getvalue()


def scrambled(data):
    key = bytes(random.Random(len(data)).randrange(256) for _ in range(4))
    return key + rc4(key, data)


def main():
    skin_path, desktop_path = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.dirname(skin_path) or ".", exist_ok=True)
    with open(skin_path, "wb") as file:
        file.write(group_file(skin_files()))
    with open(desktop_path, "wb") as file:
        file.write(scrambled(desktop_picture()))


if __name__ == "__main__":
    main()
