"""Filters, sorts, groups and joins of the record database agree with sqlite3 on random tables."""
import os
import random
import sqlite3
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.environ["ORVANTO_BUILD"], "tools", "relational_ops")
WORDS = ["alfa", "bravo", "delta", "echo", "kilo", "lima", "mike", "oscar"]


def run(left, right, *args):
    out = subprocess.run([TOOL, left, right, *args], capture_output=True, text=True, timeout=60, check=True)
    return [tuple(line.split("\t")) for line in out.stdout.splitlines()]


def rows(db, sql):
    result = []
    for row in db.execute(sql):
        result.append(tuple("%.6f" % c if isinstance(c, float) else ("" if c is None else str(c)) for c in row))
    return result


def fmt(value):
    return "%.6f" % value


def main():
    rng = random.Random(int(os.environ.get("SEED", "7")))
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for round_number in range(6):
            db = sqlite3.connect(":memory:")
            db.execute("create table l (id integer primary key, k integer, t text, v real, q integer)")
            db.execute("create table r (code integer primary key, name text, w real)")
            left_rows = [(i, rng.randint(0, 30), rng.choice(WORDS), rng.randint(-50000, 50000) / 100,
                          rng.randint(-999, 999)) for i in range(1, rng.randint(50, 400))]
            right_rows = [(c, rng.choice(WORDS), rng.randint(0, 90000) / 100)
                          for c in rng.sample(range(0, 40), 25)]
            db.executemany("insert into l values (?,?,?,?,?)", left_rows)
            db.executemany("insert into r values (?,?,?)", right_rows)
            left = os.path.join(folder, "left.txt")
            right = os.path.join(folder, "right.txt")
            with open(left, "w") as f:
                f.writelines("%d,%d,%s,%.2f,%d\n" % r for r in left_rows)
            with open(right, "w") as f:
                f.writelines("%d,%s,%.2f\n" % r for r in sorted(right_rows))

            checks = []
            for op, sql_op in [("0", "<"), ("1", "="), ("2", "<="), ("3", ">"), ("4", "<>"), ("5", ">=")]:
                n = str(rng.randint(0, 30))
                checks.append((("filter", "k", op, n),
                               "select id,k,t,v,q from l where k %s %s order by id" % (sql_op, n)))
                x = "%.2f" % (rng.randint(-50000, 50000) / 100)
                checks.append((("filter", "v", op, x),
                               "select id,k,t,v,q from l where v %s %s order by id" % (sql_op, x)))
                w = rng.choice(WORDS)
                checks.append((("filter", "t", op, w),
                               "select id,k,t,v,q from l where t %s '%s' order by id" % (sql_op, w)))
            checks.append((("group", "GROUP,SUM,SUM"),
                           "select k, sum(q), sum(v) from l group by k order by k"))
            checks.append((("group", "GROUP,COUNT,MAX"),
                           "select k, count(*), max(v) from l group by k order by k"))
            checks.append((("group", "GROUP,COUNT,AVERAGE"),
                           "select k, count(*), avg(v) from l group by k order by k"))
            checks.append((("group", "GROUP,MIN,MIN"),
                           "select k, min(q), min(v) from l group by k order by k"))
            for field in ("k", "t", "v"):
                checks.append((("sort", field, "up"), "select id,k,t,v,q from l order by %s, id" % field))
                checks.append((("sort", field, "down"), "select id,k,t,v,q from l order by %s desc, id" % field))
            checks.append((("inner",),
                           "select l.id,l.k,l.t,l.v,l.q,r.name,r.w from l join r on l.k = r.code order by l.id"))
            checks.append((("left",),
                           "select l.id,l.k,l.t,l.v,l.q,coalesce(r.name,''),coalesce(r.w,0.0) "
                           "from l left join r on l.k = r.code order by l.id"))
            for args, sql in checks:
                ours = run(left, right, *args)
                theirs = rows(db, sql)
                if ours != theirs:
                    failures += 1
                    print("round %d %s differs:\n ours   %s\n sqlite %s" % (round_number, args, ours[:5], theirs[:5]))
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
