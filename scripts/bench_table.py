#!/usr/bin/env python3
"""bench_table.py FOLDER

Prints one table of every figure found in FOLDER, as Markdown, with the machine it ran on:
  - <program>.<run>.json: the JSON output of a benchmark program (--benchmark_out). A row with the
    counters "ratio" and "bound" is a figure named by its label; "<name>" with "<name>_bound" is a
    further figure of the row. Several runs of a program give the median of each figure.
  - program.txt: the lines "figure <name>|<value>|<bound>|<unit>[|<load>]" of
    scripts/program_figures.py, the load average (1, 5, 15 min) while it was measured shown beside it.
A figure is ok when it is within its bound; the table ends with the load of the machine.
"""

import datetime
import glob
import json
import os
import platform
import re
import statistics
import sys


def machine():
    model, cores = "unknown CPU", os.cpu_count()
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    memory = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) / (1024 * 1024)
    return f"{model}, {cores} cores, {memory:.0f} GiB, Linux {platform.release()}"


def benchmark_figures(folder):
    """(program, name) -> [values], bound, in the order first seen."""
    found = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        program = os.path.basename(path).split(".")[0].removesuffix("_bench")
        try:
            with open(path) as f:
                rows = json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            continue
        for row in rows:
            label = row.get("label") or row.get("name", "")
            for key, value in row.items():
                if key == "ratio" and "bound" in row:
                    name, bound = label, row["bound"]
                elif f"{key}_bound" in row and isinstance(value, (int, float)):
                    # Beside a ratio, a further figure is named by its counter.
                    words = key.removeprefix("ratio_").replace("_", " ")
                    name, bound = (f"{label}, {words}" if "ratio" in row else label), row[f"{key}_bound"]
                else:
                    continue
                entry = found.setdefault((program, name), ([], bound))
                entry[0].append(value)
    return found


def program_figures(folder):
    figures = []
    path = os.path.join(folder, "program.txt")
    if not os.path.exists(path):
        return figures
    with open(path) as f:
        for line in f:
            match = re.fullmatch(r"figure (.+)\|(-?[\d.]+)\|([^|]+)\|([^|]+)(?:\|([^|]+))?", line.strip())
            if match:
                figures.append((match.group(1), float(match.group(2)), match.group(3), match.group(4),
                                match.group(5)))
    return figures


def within(value, bound_text):
    match = re.fullmatch(r"(<=|<)\s*(-?[\d.]+)", bound_text)
    if not match:
        return None
    limit = float(match.group(2))
    return value <= limit if match.group(1) == "<=" else value < limit


def number(value):
    return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    rows = []
    for (program, name), (values, bound) in benchmark_figures(folder).items():
        value = statistics.median(values)
        runs = f" (median of {len(values)})" if len(values) > 1 else ""
        rows.append((f"{name}{runs} [{program}]", number(value), f"<= {number(bound)}", value <= bound + 1e-12))
    for name, value, bound, unit, load in program_figures(folder):
        ok = within(value, bound)
        beside = f" (load {load})" if load else ""
        rows.append((f"the program: {name}{beside}", f"{number(value)} {unit}", f"{bound} {unit}", ok))
    load = ""
    load_path = os.path.join(folder, "load.txt")
    if os.path.exists(load_path):
        with open(load_path) as f:
            taken = [line.strip() for line in f if line.strip()]
        load = f"{taken[0]} before, {taken[-1]} after" if taken else ""
    print(f"Figures of {datetime.date.today().isoformat()} on {machine()}.")
    if load:
        print(f"Load average (1, 5, 15 min): {load}.")
    print()
    print("| Figure | Measured | Bound | |")
    print("|---|---|---|---|")
    for name, value, bound, ok in rows:
        verdict = "ok" if ok else ("over" if ok is not None else "")
        print(f"| {name} | {value} | {bound} | {verdict} |")
    return 0 if all(ok is not False for *_, ok in rows) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
