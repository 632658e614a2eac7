"""The audit of a rush, written apart from the program: it reads the master's day files (fixed-width
text records) and open-table files (binary images) itself, asks openssl about the signature chain,
and holds them against what the hand-helds were told. audit() returns the findings, one text each;
none means the books are sound."""

import collections
import glob
import os
import struct
import tempfile

from signature_chain import HASH_FIELDS, chains, openssl_accepts, signed_fields

# The fields read, in file order: (name, width). Money of width w with two decimals takes w + 3.
HEADER_FIELDS = [("process", 9), ("doc_date", 10), ("shift", 1), ("abs_number", 9), ("opening_hour", 5),
                 ("local", 2), ("table_id", 4), ("opening_emp", 6), ("closing_hour", 5), ("closing_emp", 6),
                 ("doc_type", 1), ("doc_number", 8), ("total", 13)]
FOOTER_FIELDS = [("process", 9), ("seq_number", 3), ("abs_number", 9), ("pay_value", 13), ("pay_method", 2)]
DETAIL_FIELDS = [("process", 9), ("seq_number", 5), ("operation_type", 1), ("abs_number", 9), ("product_code", 6),
                 ("request_code", 9), ("description", 13), ("qnt", 10)]
# Operation types of a document's items that record what was ordered: sold, and the original order of a
# quantity cancelled later.
ORDERED_OPERATIONS = ("0", "1")
HEADER_EXTRA_FIELDS = [("process", 9), ("docextra_code", 4), ("index", 4), ("value", 250)]
MOVEMENT_FIELDS = [("doc_type", 2), ("doc_number", 9), ("abs_number", 9), ("cashier_date", 10),
                   ("cashier_hour", 5), ("debt_entity_type", 2), ("debt_entity_number", 6),
                   ("credit_entity_type", 2), ("credit_entity_number", 6), ("pay_method", 2),
                   ("cashier_value", 13), ("description", 18)]
TRANSACTION_EXTRA = "306"
# The device-money records of the master (files\data\orvtdmny.000).
DEVICE_MONEY_FIELDS = [("number", 10), ("transaction", 63), ("process", 10), ("table_no", 6), ("terminal", 3),
                       ("method", 3), ("amount", 15), ("kind", 2), ("device", 10), ("reference", 63),
                       ("state", 2), ("answer", 39), ("taken", 15), ("returned", 15), ("sent_at", 10),
                       ("note", 159)]
# Its states: sent, approved, refused, booked, handed back, told.
SENT, APPROVED, REFUSED, BOOKED, HANDED_BACK, TOLD = "0", "1", "2", "3", "4", "5"
# The header extra in which the rush's hand-helds tag each order.
ORDER_TAG_EXTRA = 901

# The open-table image: magic at 8, the open flag at 16, the document header at 477 (process first),
# the total that counts at 565 and the count of lines at 605.
IMAGE_MAGIC = 0xC40A0107


def records(path, fields):
    out = []
    with open(path, "rb") as f:
        data = f.read()
    for line in data.split(b"\r\n"):
        if not line.strip():
            continue
        record, at = {}, 0
        for name, width in fields:
            record[name] = line[at:at + width].decode("latin-1").strip()
            at += width
        out.append(record)
    return out


def day_records(site, table, fields):
    """Every record of the table's files (today's, and any other day's left beside it)."""
    found = []
    for path in sorted(glob.glob(os.path.join(site, "files", "data", table + ".*"))):
        found += records(path, fields)
    return found


def table_image(site, number):
    """(open, process, total, lines) of the master's file of a table, None when it has none; "bad"
    when the file is not an image."""
    path = os.path.join(site, "temp", f"orvt{number:04d}.000")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    if len(data) < 609 or struct.unpack_from("<I", data, 8)[0] != IMAGE_MAGIC:
        return "bad"
    is_open = struct.unpack_from("<i", data, 16)[0]
    process = struct.unpack_from("<i", data, 477)[0]
    total = struct.unpack_from("<d", data, 565)[0]
    lines = struct.unpack_from("<I", data, 605)[0] & 0xFFFFFF
    return {"open": bool(is_open), "process": process, "total": round(total, 2), "lines": lines}


def money(text):
    return round(float(text or 0), 2)


def compare_views(views, master_site, tables):
    """The tables as each terminal sees them ({terminal: {table: [lines] or None for a closed one}})
    against each other and against the master's files; the disagreements."""
    found = []
    for table in tables:
        seen = {t: view.get(table, "?") for t, view in views.items()}
        texts = {t: repr(state) for t, state in seen.items()}
        if len(set(texts.values())) > 1:
            found.append(f"table {table}: terminals disagree: {texts}")
            continue
        image = table_image(master_site, table)
        state = seen.get(1)
        if image == "bad":
            found.append(f"table {table}: its file is not a table image")
        elif state not in (None, "?"):
            total = round(sum(item["total_price"] for line in state for item in [line, *line.get("addons", [])]), 2)
            if not image or not image["open"] or abs(image["total"] - total) > 0.005:
                found.append(f"table {table}: open with {total:.2f} on the terminals, {image} on file")
        elif state is None and image and image["open"]:
            found.append(f"table {table}: closed on the terminals, open on file: {image}")
    return found


def order_answers(site, events, tables, extras):
    """The orders whose answer the master's books contradict."""
    found = []
    tagged = collections.Counter(e["value"] for e in extras if e["docextra_code"] == str(ORDER_TAG_EXTRA))
    images = {}
    for table in tables:
        try:
            with open(os.path.join(site, "temp", f"orvt{table:04d}.000"), "rb") as f:
                images[table] = f.read()
        except FileNotFoundError:
            images[table] = b""
    for event in events:
        if event["kind"] != "order" or "tag" not in event:
            continue
        tag = event["tag"].encode("latin-1") + b"\0"
        copies = tagged[event["tag"]] + sum(image.count(tag) for image in images.values())
        if event["outcome"] == "done" and copies != 1:
            found.append(f"order {event['tag']} answered done by terminal {event['terminal']}, in the books "
                         f"{copies} times")
        elif event["outcome"].startswith("fault") and copies:
            found.append(f"order {event['tag']} answered {event['outcome']} by terminal {event['terminal']}, "
                         f"in the books {copies} times")
    return found


def audit(site, events, tables):
    found = []
    headers = day_records(site, "fdocheader", HEADER_FIELDS)
    footers = day_records(site, "fdocfooter", FOOTER_FIELDS)
    details = day_records(site, "fdocdetail", DETAIL_FIELDS)
    extras = day_records(site, "docheaderextra", HEADER_EXTRA_FIELDS)
    movements = day_records(site, "cashier", MOVEMENT_FIELDS)
    signed = day_records(site, "fdochash", HASH_FIELDS)

    by_process = collections.defaultdict(list)
    for header in headers:
        by_process[int(header["process"])].append(header)
    for process, copies in by_process.items():
        if len(copies) > 1:
            found.append(f"process {process} registered {len(copies)} times")
    paid = collections.defaultdict(float)
    for footer in footers:
        paid[int(footer["process"])] += money(footer["pay_value"])
    lines = collections.Counter(int(d["process"]) for d in details)
    transactions = collections.defaultdict(list)
    for extra in extras:
        if extra["docextra_code"] == TRANSACTION_EXTRA:
            transactions[extra["value"]].append(int(extra["process"]))
    moved = collections.defaultdict(float)
    for movement in movements:
        description = movement["description"]
        if description.startswith("RPC:"):
            moved[description[4:]] += money(movement["cashier_value"])

    # Each document whole: its lines, its payments and its till movements adding up to its total.
    for process, (header, *_) in by_process.items():
        total = money(header["total"])
        if not lines[process] and total:
            found.append(f"process {process}: a document without lines")
        if abs(paid[process] - total) > 0.005:
            found.append(f"process {process}: payments {paid[process]:.2f}, total {total:.2f}")
    for process in set(paid) - set(by_process):
        found.append(f"process {process}: payments without a document")
    for process in set(lines) - set(by_process):
        found.append(f"process {process}: lines without a document")
    totals = round(sum(money(h["total"]) for h in headers), 2)
    payments = round(sum(paid.values()), 2)
    movement_sum = round(sum(money(m["cashier_value"]) for m in movements), 2)
    if not abs(totals - payments) < 0.005 or not abs(payments - movement_sum) < 0.005:
        found.append(f"totals {totals:.2f}, payments {payments:.2f}, movements {movement_sum:.2f}")

    # Document numbers run from 1 without a gap or a repeat in each kind; a table whose lines were all
    # cancelled closes as "no document" (kind 0), which takes no number.
    numbers = collections.defaultdict(list)
    for header in headers:
        if header["doc_type"] == "0":
            if int(header["doc_number"]) != 0 or money(header["total"]):
                found.append(f"process {header['process']}: no document, but number {header['doc_number']} "
                             f"and total {header['total']}")
            continue
        numbers[header["doc_type"]].append(int(header["doc_number"]))
    for kind, taken in numbers.items():
        if sorted(taken) != list(range(1, len(taken) + 1)):
            repeated = sorted(n for n, c in collections.Counter(taken).items() if c > 1)
            missing = sorted(set(range(1, max(taken) + 1)) - set(taken))
            found.append(f"documents of kind {kind!r}: repeated {repeated[:10]}, missing {missing[:10]}")

    # The hand-helds' payments: one answered paid, by any terminal, is registered once; one answered "not
    # done" (any fault) is not registered at all; an unanswered one once and whole, or not at all. A
    # payment told that an earlier attempt on a device is not settled yet ("unsettled") was not
    # answered either way: its repeat decides.
    for event in events:
        if event["kind"] != "payment":
            continue
        registered = transactions.get(event["transaction"], [])
        if event["outcome"] == "paid" and len(registered) != 1:
            found.append(f"payment {event['transaction']} answered paid by terminal {event['terminal']}, "
                         f"registered {len(registered)} times")
        elif event["outcome"].startswith("fault") and registered:
            found.append(f"payment {event['transaction']} answered {event['outcome']} by terminal "
                         f"{event['terminal']}, registered {len(registered)} times")
        elif len(registered) > 1:
            found.append(f"payment {event['transaction']} registered {len(registered)} times")
        if len(registered) == 1:
            header = by_process.get(registered[0], [None])[0]
            if header is None:
                found.append(f"payment {event['transaction']}: its process {registered[0]} has no document")
                continue
            total = money(header["total"])
            if abs(total - event["total"]) > 0.005 or abs(moved[event["transaction"]] - total) > 0.005:
                found.append(f"payment {event['transaction']}: paid {event['total']:.2f}, document "
                             f"{total:.2f}, movements {moved[event['transaction']]:.2f}")

    for event in events:
        if event["kind"] == "mismatch":
            found.append(f"table {event['table']}: the master shows {event['seen']} after answers that make "
                         f"{event['expected']}")

    # Every order's answer holds against the books: one answered done is there once (in a document or
    # on its open table), one answered "not done" nowhere.
    found += order_answers(site, events, tables, extras)

    # Every sale that a hand-held was told of is registered, or its table is still open with it.
    images = {table: table_image(site, table) for table in tables}
    ordered = {}
    for event in events:
        if event["kind"] == "order" and event.get("outcome", "done") == "done":
            ordered[event["process"]] = event["table"]
    for process, table in sorted(ordered.items()):
        image = images.get(table)
        still_open = isinstance(image, dict) and image["open"] and image["process"] == process
        if process in by_process and still_open:
            found.append(f"process {process} registered and still open on table {table}")
        elif process not in by_process and not still_open:
            found.append(f"process {process} of table {table} neither registered nor open: {image}")
        elif still_open and image["lines"] == 0:
            found.append(f"process {process} open on table {table} without its lines")

    # Whole: every quantity that a hand-held was told was ordered on a registered sale is in its document.
    in_document = collections.defaultdict(collections.Counter)
    for detail in details:
        if detail["operation_type"] in ORDERED_OPERATIONS:
            in_document[int(detail["process"])][int(detail["product_code"])] += float(detail["qnt"])
    told = collections.defaultdict(collections.Counter)
    for event in events:
        if event["kind"] == "order" and event.get("outcome", "done") == "done":
            for code, qnt in event["quantities"].items():
                told[event["process"]][int(code)] += qnt
    for process, wanted in sorted(told.items()):
        if process not in by_process:
            continue
        short = {code: (qnt, in_document[process][code]) for code, qnt in wanted.items()
                 if in_document[process][code] < qnt - 1e-6}
        if short:
            found.append(f"process {process}: ordered and answered, missing from its document "
                         f"(article: answered, in the document): {short}")

    # The signature chain: one record for each document with a total, numbered without gap, each
    # signature accepted by openssl over its fields and the signature before it.
    signed_processes = collections.Counter(int(r["number"]) for r in signed)
    for process, count in signed_processes.items():
        if count > 1:
            found.append(f"process {process} signed {count} times")
        if process not in by_process:
            found.append(f"process {process} signed without a document")
    for process, (header, *_) in by_process.items():
        if money(header["total"]) and process not in signed_processes:
            found.append(f"process {process} is not signed")
    public_key = os.path.join(site, "config", "docsign.pub")
    with tempfile.TemporaryDirectory() as scratch:
        for series, links in chains(signed).items():
            taken = [int(r["invoice_number"]) for r in links]
            if taken != list(range(1, len(taken) + 1)):
                found.append(f"series {series}: numbers {taken[:5]}... not 1..{len(taken)}")
            previous = ""
            for record in links:
                text = ";".join(signed_fields(record, previous))
                if not openssl_accepts(scratch, public_key, text, record["hash"]):
                    found.append(f"series {series} number {record['invoice_number']}: openssl refuses the signature")
                previous = record["hash"]
    return found


def device_money(site):
    path = os.path.join(site, "files", "data", "orvtdmny.000")
    return records(path, DEVICE_MONEY_FIELDS) if os.path.exists(path) else []


def open_device_money(site):
    """The records whose money has not ended in a booked line, a hand-back or a message."""
    return [r for r in device_money(site) if r["state"] in (SENT, APPROVED)]


def audit_card_ledger(site, ledger, card_method):
    """The card terminal's ledger against the books: every approval ends, once, in a booked card
    payment line, a hand-back or a message to the operator; no record is left open; and no sale of a
    table was approved twice."""
    findings = []
    approved = [e["cents"] for e in ledger if e["approved"]]
    booked = [round(money(f["pay_value"]) * 100) for f in day_records(site, "fdocfooter", FOOTER_FIELDS)
              if f["pay_method"] == str(card_method) and money(f["pay_value"]) > 0]
    records_ = [r for r in device_money(site) if r["kind"] in ("0", "1")]
    ended = [round(money(r["taken"]) * 100) for r in records_ if r["state"] in (HANDED_BACK, TOLD)
             and money(r["taken"]) > 0]
    for r in records_:
        if r["state"] in (SENT, APPROVED):
            findings.append(f"card payment {money(r['amount']):.2f} of table {r['table_no']} "
                            f"(transaction {r['transaction']}) is left {'unknown' if r['state'] == SENT else 'unbooked'}")
    if sorted(approved) != sorted(booked + ended):
        findings.append(f"the card terminal approved {len(approved)} payments ({sum(approved) / 100:.2f}), the "
                        f"books hold {len(booked)} card lines ({sum(booked) / 100:.2f}) and "
                        f"{len(ended)} handed back or told ({sum(ended) / 100:.2f})")
    taken = collections.Counter((r["table_no"], r["process"]) for r in records_
                                if r["state"] in (APPROVED, BOOKED, HANDED_BACK, TOLD) and money(r["taken"]) > 0)
    for (table, process), count in taken.items():
        if count > 1:
            findings.append(f"table {table} (process {process}) had its card approved {count} times")
    return findings


def audit_cash_ledger(site, name, device, taken_in, paid_out, cash_method):
    """A cash machine's ledger (cents taken in and paid out, in all) against the books: what it kept is
    the booked cash lines of the sales it took, plus what the operator was told it holds or took,
    less what it paid back out; no record of it is left open."""
    findings = []
    records_ = [r for r in device_money(site) if r["device"] == str(device)]
    sale, payout = "2", "3"
    for r in records_:
        holds = r["state"] == REFUSED and money(r["taken"]) - money(r["returned"]) > 0.005
        if r["state"] in (SENT, APPROVED) or holds:
            findings.append(f"{name}: cash operation {money(r['amount']):.2f} of table {r['table_no']} "
                            f"(transaction {r['transaction']}) is left open in state {r['state']}")
    booked_processes = {int(r["process"] or 0) for r in records_ if r["kind"] == sale and r["state"] == BOOKED}
    booked = sum(round(money(f["pay_value"]) * 100) for f in day_records(site, "fdocfooter", FOOTER_FIELDS)
                 if f["pay_method"] == str(cash_method) and int(f["process"]) in booked_processes)
    unbooked = sum(round((money(r["taken"]) - money(r["returned"])) * 100) for r in records_
                   if r["kind"] == sale and r["state"] in (HANDED_BACK, TOLD, REFUSED))
    paid_back = sum(round(money(r["returned"]) * 100) for r in records_ if r["kind"] == payout)
    kept = taken_in - paid_out
    if kept != booked + unbooked - paid_back:
        findings.append(f"{name} took in {taken_in / 100:.2f} and paid out {paid_out / 100:.2f} (kept "
                        f"{kept / 100:.2f}); the books hold {booked / 100:.2f} in cash lines of its "
                        f"{len(booked_processes)} sales, {unbooked / 100:.2f} handed back or told, and "
                        f"{paid_back / 100:.2f} paid back out")
    return findings
