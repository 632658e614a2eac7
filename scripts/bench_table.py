#!/usr/bin/env python3
"""bench_table.py FOLDER

Prints one table of every figure found in FOLDER, as Markdown, with the machine it ran on:
  - <program>.<run>.json: the JSON output of a benchmark program (--benchmark_out). A row with the
    counters "ratio" and "bound" is a figure named by its label; "<name>" with "<name>_bound" is a
    further figure of the row (a row of more than four is given by its ratio, the worst of them).
    <program>.<run>.load holds the load average (1, 5, 15 min) when that
    run started.
  - program.<run>.txt (or one program.txt): the lines "figure <name>|<value>|<bound>|<unit>[|<load>]"
    of scripts/program_figures.py, the load average while it was measured at the end; a name ending
    in ", run N" is one run of the figure.
Each figure is one row: the value of every run beside its bound, their median (the figure), how far
the runs lie apart (the largest over the smallest, less one), and the 1-minute load average of each
run. A figure is ok when its median is within its bound; it reproduces when its runs lie within
20 % of each other. The table ends with the load of the machine before and after.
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


kMostFurtherFigures = 4


def one_minute(load):
    return load.split()[0] if load else "?"


def benchmark_figures(folder):
    """(program, name) -> ([values], bound, [loads]), in the order first seen."""
    found = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        program = os.path.basename(path).split(".")[0].removesuffix("_bench")
        try:
            with open(path) as f:
                rows = json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            continue
        load = None
        if os.path.exists(path.removesuffix(".json") + ".load"):
            with open(path.removesuffix(".json") + ".load") as f:
                load = f.read().strip()
        for row in rows:
            label = row.get("label") or row.get("name", "")
            further = [key for key, value in row.items() if f"{key}_bound" in row and isinstance(value, (int, float))]
            # A row of many further figures beside its ratio (one for each driver type, say) is
            # given by the ratio alone, which is the worst of them.
            many = "ratio" in row and "bound" in row and len(further) > kMostFurtherFigures
            for key, value in row.items():
                if key == "ratio" and "bound" in row:
                    name, bound = (f"{label} (of {len(further)} figures)" if many else label), row["bound"]
                elif many:
                    continue
                elif f"{key}_bound" in row and isinstance(value, (int, float)):
                    # Beside a ratio, a further figure is named by its counter.
                    words = key.removeprefix("ratio_").replace("_", " ")
                    name, bound = (f"{label}, {words}" if "ratio" in row else label), row[f"{key}_bound"]
                else:
                    continue
                entry = found.setdefault((program, name), ([], bound, []))
                entry[0].append(value)
                entry[2].append(load)
    return found


def program_figures(folder):
    """name -> ([values], bound, unit, [loads]), in the order first seen."""
    figures = {}
    paths = sorted(glob.glob(os.path.join(folder, "program.*.txt")),
                   key=lambda p: int(re.sub(r"\D", "", os.path.basename(p)) or 0))
    if os.path.exists(os.path.join(folder, "program.txt")):
        paths.insert(0, os.path.join(folder, "program.txt"))
    for path in paths:
        with open(path) as f:
            for line in f:
                match = re.fullmatch(r"figure (.+)\|(-?[\d.]+)\|([^|]+)\|([^|]+)(?:\|([^|]+))?", line.strip())
                if not match:
                    continue
                name = re.sub(r", run \d+$", "", match.group(1))
                entry = figures.setdefault(name, ([], match.group(3), match.group(4), []))
                entry[0].append(float(match.group(2)))
                entry[3].append(match.group(5))
    return figures


def within(value, bound_text):
    match = re.fullmatch(r"(<=|<)\s*(-?[\d.]+)", bound_text)
    if not match:
        return None
    limit = float(match.group(2))
    return value <= limit if match.group(1) == "<=" else value < limit


def number(value):
    return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"


def spread(values):
    """How far the runs lie apart: the largest over the smallest, less one; None for one run."""
    if len(values) < 2:
        return None
    low, high = min(values), max(values)
    if high == low:
        return 0.0
    return (high - low) / abs(low) if low else float("inf")


def spread_text(values):
    apart = spread(values)
    if apart is None:
        return "one run"
    mark = "" if apart <= 0.2 else " (not within 20 %)"
    return ("inf" if apart == float("inf") else f"{apart * 100:.0f} %") + mark


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    rows = []
    for (program, name), (values, bound, loads) in benchmark_figures(folder).items():
        value = statistics.median(values)
        rows.append((f"{name} [{program}]", " / ".join(number(v) for v in values), number(value),
                     f"<= {number(bound)}", spread_text(values), " / ".join(one_minute(l) for l in loads),
                     value <= bound + 1e-12))
    for name, (values, bound, unit, loads) in program_figures(folder).items():
        value = statistics.median(values)
        rows.append((f"the program: {name}", " / ".join(number(v) for v in values), f"{number(value)} {unit}",
                     f"{bound} {unit}", spread_text(values), " / ".join(one_minute(l) for l in loads),
                     within(value, bound)))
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
    print("| Figure | Runs | Median | Bound | Runs apart | Load (1 min) of each run | |")
    print("|---|---|---|---|---|---|---|")
    for name, runs, value, bound, apart, loads, ok in rows:
        verdict = "ok" if ok else ("over" if ok is not None else "")
        print(f"| {name} | {runs} | {value} | {bound} | {apart} | {loads} | {verdict} |")
    return 0 if all(row[-1] is not False for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
