#!/usr/bin/python3
"""Writes config/orvtsc00.200, the glyph container: a plain tar of RGBA PNGs named <set>.png, each
drawn for grid cells of 40 x 40 pixels from the Material Design icon font.

usage: make_glyphs.py ICON_FONT CODEPOINTS_SCSS TEXT_FONT OUTPUT
"""
import io
import re
import sys
import tarfile

from PIL import Image, ImageDraw, ImageFont

CELL = 40
LIGHT = (236, 239, 241, 255)   # light ink of buttons and toolbar
DARK = (38, 50, 56, 255)       # dark ink for light faces
MID = (84, 142, 196, 255)      # mid-tone ink of list icons: readable on white and on black
ACCENT = (38, 166, 154, 255)   # the one accent colour
GREEN = (46, 125, 50, 255)
AMBER = (255, 179, 0, 255)
RED = (229, 57, 53, 255)
SCROLL = (112, 112, 112, 255)  # the scroll chevrons behind list and memo text: 4.9 : 1 on white

L = (1.6, 1.6)  # list icons

# set: (icon name, (columns, rows), ink)
GLYPHS = {
    0: ("check_circle", (2, 2), LIGHT),
    1: ("cancel", (2, 2), LIGHT),
    2: ("help", (2, 2), LIGHT),
    3: ("arrow_back", (3, 3), LIGHT),
    4: ("arrow_forward", (3, 3), LIGHT),
    5: ("arrow_upward", (3, 3), LIGHT),
    6: ("arrow_downward", (3, 3), LIGHT),
    7: ("print", (3, 3), LIGHT),
    8: ("info", (2, 2), LIGHT),
    9: ("dashboard", (3, 3), LIGHT),
    11: ("list_alt", (3, 3), LIGHT),
    12: ("folder", (3, 3), LIGHT),
    13: ("account_balance_wallet", (3, 3), LIGHT),
    14: ("settings", (3, 3), LIGHT),
    15: ("power_settings_new", (3, 3), DARK),
    16: ("build", (2, 2), AMBER),
    17: ("swap_vert", (2, 2), ACCENT),
    19: ("restaurant", (4, 4), ACCENT),
    20: ("chevron_left", (3, 3), LIGHT),
    21: ("chevron_right", (3, 3), LIGHT),
    23: ("check", (1.3, 1.3), GREEN),
    25: ("add_circle", (3, 3), LIGHT),
    26: ("delete", (3, 3), LIGHT),
    29: ("send", (3, 3), LIGHT),
    30: ("payment", (3, 3), LIGHT),
    31: ("remove_shopping_cart", (3, 3), LIGHT),
    32: ("swap_horiz", (3, 3), LIGHT),
    33: ("local_offer", (3, 3), LIGHT),
    34: ("backspace", (3, 3), LIGHT),
    35: ("call_split", (3, 3), LIGHT),
    46: ("settings_ethernet", L, MID),
    47: ("device_unknown", L, MID),
    49: ("money", (3, 3), LIGHT),
    50: ("credit_card", (3, 3), LIGHT),
    51: ("receipt", (3, 3), LIGHT),
    52: ("card_giftcard", (3, 3), LIGHT),
    53: ("account_balance", (3, 3), LIGHT),
    54: ("phone_android", (3, 3), LIGHT),
    55: ("nfc", (3, 3), LIGHT),
    56: ("local_atm", (3, 3), LIGHT),
    57: ("euro_symbol", (3, 3), LIGHT),
    59: ("attach_money", (3, 3), LIGHT),
    60: ("compare_arrows", (3, 3), LIGHT),
    61: ("redeem", (3, 3), LIGHT),
    62: ("loyalty", (3, 3), LIGHT),
    66: ("refresh", (3, 3), LIGHT),
    68: ("playlist_add", (3, 3), LIGHT),
    70: ("print", L, MID),
    71: ("tv", L, MID),
    72: ("credit_card", L, MID),
    73: ("view_week", L, MID),
    74: ("settings_input_antenna", L, MID),
    75: ("line_weight", L, MID),
    76: ("settings_input_component", L, MID),
    77: ("cable", L, MID),  # line ports: serial and Bluetooth
    78: ("developer_board", L, MID),
    79: ("inbox", L, MID),
    81: ("devices_other", L, MID),
    83: ("insert_drive_file", L, MID),
    84: ("delete", L, MID),
    85: ("check_circle", L, GREEN),
    86: ("warning", L, AMBER),
    87: ("error", L, RED),
    95: ("save", (3, 3), LIGHT),
    96: ("folder_open", (3, 3), LIGHT),
    97: ("edit", (3, 3), LIGHT),
    98: ("shopping_cart", L, MID),
    99: ("help_outline", L, MID),
    100: ("block", L, MID),
    101: ("autorenew", L, MID),
    104: ("extension", (3, 3), LIGHT),
    123: ("dialpad", L, MID),
    125: ("vpn_key", L, MID),
    126: ("keyboard_arrow_up", (3, 3), SCROLL),
    127: ("keyboard_arrow_down", (3, 3), SCROLL),
    128: ("expand_less", (2, 1), SCROLL),
    129: ("expand_more", (2, 1), SCROLL),
    130: ("check", (1.3, 1.3), (255, 255, 255, 255)),
    131: ("expand_less", (3, 3), LIGHT),
    132: ("expand_more", (3, 3), LIGHT),
}


def codepoints(scss_path):
    table = {}
    with open(scss_path, encoding="utf-8") as f:
        for name, code in re.findall(r'"([a-z0-9_]+)":\s*([0-9a-f]+)', f.read()):
            table[name] = int(code, 16)
    return table


def icon(font_path, code, size, ink):
    width, height = round(size[0] * CELL), round(size[1] * CELL)
    picture = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    font = ImageFont.truetype(font_path, int(min(width, height) * (0.9 if height > CELL else 1.1)))
    ImageDraw.Draw(picture).text((width / 2, height / 2), chr(code), font=font, fill=ink, anchor="mm")
    return picture


def pointer():
    # Arrow with its tip at the top left: dark outline, light body.
    picture = Image.new("RGBA", (2 * CELL, 2 * CELL), (0, 0, 0, 0))
    shape = [(2, 2), (2, 58), (16, 45), (27, 70), (37, 65), (26, 41), (44, 41)]
    draw = ImageDraw.Draw(picture)
    draw.polygon(shape, fill=LIGHT, outline=(0, 0, 0, 255))
    draw.line(shape + [shape[0]], fill=(0, 0, 0, 255), width=3)
    return picture


def word_mark(text_font):
    # Narrow on purpose: the program's corner disc takes two thirds of this width as its radius.
    length, thickness = 5 * CELL, CELL
    picture = Image.new("RGBA", (length, thickness), (0, 0, 0, 0))
    font = ImageFont.truetype(text_font, int(thickness * 0.8))
    ImageDraw.Draw(picture).text((length / 2, thickness / 2), "ORVANTO", font=font, fill=LIGHT, anchor="mm")
    return picture.rotate(90, expand=True)


def main():
    icon_font, scss, text_font, output = sys.argv[1:5]
    table = codepoints(scss)
    pictures = {}
    for number, (name, size, ink) in GLYPHS.items():
        if name not in table:
            sys.exit(f"icon {name} is not in the icon font")
        pictures[number] = icon(icon_font, table[name], size, ink)
    pictures[107] = pointer()
    pictures[22] = word_mark(text_font)
    with tarfile.open(output, "w", format=tarfile.USTAR_FORMAT) as tar:
        for number in sorted(pictures):
            data = io.BytesIO()
            pictures[number].save(data, "PNG", optimize=True)
            entry = tarfile.TarInfo(f"{number}.png")
            entry.size = data.tell()
            entry.mtime = 0
            data.seek(0)
            tar.addfile(entry, data)


if __name__ == "__main__":
    main()
