#!/usr/bin/env python3
"""Fails when a file of src/ includes a module that comes after its own in the module order."""
import re
import sys
from pathlib import Path

ORDER = ["foundation", "data", "ui", "net", "documents", "devices", "backoffice", "cashday", "sales",
         "closing", "integrations", "drivers", "payments", "cashmachines", "api", "app"]


def main(root):
    src = Path(root) / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = ORDER.index(path.relative_to(src).parts[0])
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([a-z_]+)/', line)
            if m and m[1] in ORDER and ORDER.index(m[1]) > own:
                faults.append(f"{path.relative_to(root)}:{number}: includes {m[1]}/ from a lower module")
            elif m and m[1] not in ORDER:
                faults.append(f"{path.relative_to(root)}:{number}: '{m[1]}/' is not a module")
    for fault in faults:
        print(fault)
    print(f"include order: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
