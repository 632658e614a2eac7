#!/usr/bin/env python3
"""Fails when a file of src/ includes a module that comes after its own in the module order, or when a
file of src/sales/ includes a sub-folder of sales/ that comes after its own in the sub-folder order."""
import re
import sys
from pathlib import Path

ORDER = ["foundation", "data", "ui", "net", "documents", "devices", "backoffice", "cashday", "sales",
         "closing", "integrations", "drivers", "payments", "cashmachines", "api", "app"]

# The sub-folders of sales/, lowest first (docs/architecture.md says what each holds).
SALES_ORDER = ["lines", "tables", "views", "documents", "menus", "payment", "pricing", "kitchen", "ordering",
               "printing", "registration", "auxdocs", "tablemap", "maps", "screens", "moves", "transfer",
               "registers", "cancel", "credit", "paying", "keyboard", "radio", "simulation"]

INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z_]+)/([a-z_]+/)?')


def sales_fault(name, own, included):
    """What is wrong with a file of sales/own/ including sales/included/, or None."""
    if included not in SALES_ORDER:
        return f"{name}: 'sales/{included}/' is not in the sub-folder order of sales/"
    if own is None or SALES_ORDER.index(included) > SALES_ORDER.index(own):
        return f"{name}: includes sales/{included}/ from a lower sub-folder of sales/"
    return None


def main(root):
    src = Path(root) / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        parts = path.relative_to(src).parts
        own = ORDER.index(parts[0])
        # A file directly in sales/ belongs to no sub-folder and may include none of them.
        own_sales = (parts[1] if len(parts) > 2 else None) if parts[0] == "sales" else None
        if own_sales is not None and own_sales not in SALES_ORDER:
            faults.append(f"{path.relative_to(root)}: 'sales/{own_sales}/' is not in the sub-folder order of sales/")
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = f"{path.relative_to(root)}:{number}"
            if m[1] in ORDER and ORDER.index(m[1]) > own:
                faults.append(f"{name}: includes {m[1]}/ from a lower module")
            elif m[1] not in ORDER:
                faults.append(f"{name}: '{m[1]}/' is not a module")
            elif parts[0] == "sales" and m[1] == "sales" and m[2]:
                included = m[2].rstrip("/")
                if included != own_sales:
                    fault = sales_fault(name, own_sales, included)
                    if fault:
                        faults.append(fault)
    for fault in faults:
        print(fault)
    print(f"include order: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
