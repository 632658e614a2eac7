"""Data packets as a back office writes them, signed with hashlib, for the import tests."""

import hashlib
from xml.sax.saxutils import escape

PHRASE = "kitchen door is green"
PARTNER = "7"
VALID_THRU = "2031-12-31"


def table_packet(name, fields, rows, phrase=PHRASE, tamper=None):
    """A table packet: fields is [(name, type text)], rows a list of value lists. tamper=(row, field,
    value) changes one value after the packet is signed."""
    digest = hashlib.md5(hashlib.md5(f"{phrase}~{PARTNER}~{VALID_THRU}".encode()).hexdigest().encode())
    for row in rows:
        for value in row:
            digest.update(str(value).encode("utf-8"))
    if tamper:
        rows = [list(row) for row in rows]
        rows[tamper[0]][tamper[1]] = tamper[2]
    parts = [f"<{name}><metadata>"]
    parts += [f"<{field}>{kind}</{field}>" for field, kind in fields]
    parts.append("</metadata><rowset>")
    for row in rows:
        parts.append("<row>" + "".join(f"<{field}>{escape(str(value))}</{field}>"
                                       for (field, _), value in zip(fields, row)) + "</row>")
    parts.append(f"</rowset><signature><partnerid>{PARTNER}</partnerid><validthru>{VALID_THRU}</validthru>"
                 f"<hash>{digest.hexdigest()}</hash></signature></{name}>")
    return "".join(parts)


def dataset(*packets):
    return '<?xml version="1.0" encoding="UTF-8"?>\n<dataset>' + "".join(packets) + "</dataset>\n"


PRODUCT_FIELDS = [("code", "INTEGER"), ("name", "STRING(40)"), ("price1", "FLOAT"), ("family_code", "INTEGER")]
FAMILY_FIELDS = [("code", "INTEGER"), ("name", "STRING(30)")]


def table_lines(site, name):
    """The lines of a table file of the site ([] when it has none)."""
    try:
        with open(site.path(f"files/data/{name}.000"), "rb") as f:
            return [line for line in f.read().split(b"\r\n") if line]
    except FileNotFoundError:
        return []
