"""The documents' signature chain as an outside judge sees it: the fdochash records read from their
fixed-width file, the records of each series in number order, the text that each signature covers
and openssl's verdict on it."""
import base64
import os
import subprocess

# fdochash in file order: (name, width).
HASH_FIELDS = [("doc_type", 1), ("number", 10), ("invoice_date", 16), ("system_entry_date", 24),
               ("invoice_type", 4), ("invoice_series", 6), ("invoice_number", 10), ("gross_total", 16),
               ("hash", 200), ("key_version", 6), ("manual_series", 9), ("manual_number", 8),
               ("original_series", 20), ("original_number", 10), ("original_date", 16),
               ("reference_series", 20), ("reference_number", 10), ("doc_date", 10),
               ("doc_fingerprint", 28)]


def chains(records):
    """The records of each (code, series) in number order."""
    series = {}
    for record in records:
        series.setdefault((record["invoice_type"], record["invoice_series"]), []).append(record)
    for links in series.values():
        links.sort(key=lambda r: int(r["invoice_number"]))
    return series


def signed_fields(record, previous, with_digest=False):
    """The fields of the text that the record's signature covers, chained to the signature of the
    document before it in its series (previous, "" for the first); with_digest adds the lines digest."""
    fields = [record["invoice_date"], record["system_entry_date"],
              f'{record["invoice_type"]} {record["invoice_series"]}/{record["invoice_number"]}',
              record["gross_total"], previous]
    if with_digest:
        fields.append(record["doc_fingerprint"])
    return fields


def openssl_accepts(folder, public_key, text, signature):
    """True when `openssl dgst -sha1 -verify` accepts the base64 signature of text under public_key;
    the files it needs are written into folder."""
    text_path = os.path.join(folder, "text")
    signature_path = os.path.join(folder, "signature")
    with open(text_path, "wb") as f:
        f.write(text.encode("ascii"))
    with open(signature_path, "wb") as f:
        f.write(base64.b64decode(signature))
    result = subprocess.run(["openssl", "dgst", "-sha1", "-verify", public_key, "-signature", signature_path,
                             text_path], capture_output=True, text=True, timeout=60)
    return result.returncode == 0 and "Verified OK" in result.stdout
