#!/usr/bin/env python3
"""Start-up time and memory of the browser shell.

    bench/startup.py [--bin build/tavio] [--runs 15]

Browser shell (`tavio --browser`): the time from launch to the first answered command, on a fresh
data root and on one holding 120,000 expenses, and the peak resident memory (VmHWM) after start-up
and after the budget month views of twelve months.

Medians of the runs are printed; docs/performance.md keeps the figures beside their targets.
"""

import argparse
import json
import os
import random
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

READY = re.compile(r"^Tavio is listening on (http://127\.0\.0\.1:(\d+))/#token=(\S+)")


def invoke(origin, token, name, args=None):
    body = json.dumps(args or {}).encode()
    req = urllib.request.Request(
        f"{origin}/api/invoke/{name}",
        data=body,
        method="POST",
        headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"},
    )
    with urllib.request.urlopen(req, timeout=30) as r:
        return r.read()


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def start_browser(binary, data_root):
    env = dict(os.environ, XDG_DATA_HOME=data_root)
    env.pop("DISPLAY", None)
    t0 = time.perf_counter()
    p = subprocess.Popen([binary, "--browser"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in p.stdout:
        m = READY.match(line.strip())
        if m:
            origin, token = m.group(1), m.group(3)
            invoke(origin, token, "list_datasets")
            return p, time.perf_counter() - t0, origin, token
    raise RuntimeError("the browser shell never listened")


def stop(p):
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def fill_expenses(data_root, binary, count):
    """Creates the data root with its migrated default database, then adds `count` expenses."""
    p, _, _, _ = start_browser(binary, data_root)
    stop(p)
    db = os.path.join(data_root, "org.pelvaro.tavio", "tavio.db")
    c = sqlite3.connect(db)
    c.execute("INSERT INTO budget_groups (name) VALUES ('Home')")
    group = c.execute("SELECT max(id) FROM budget_groups").fetchone()[0]
    cats = []
    for name in ("Groceries", "Rent", "Fuel", "Dining", "Utilities", "Fun"):
        c.execute("INSERT INTO budget_categories (group_id, name, target_cents) VALUES (?, ?, 50000)", (group, name))
        cats.append(c.execute("SELECT max(id) FROM budget_categories").fetchone()[0])
    rnd = random.Random(7)
    rows = []
    for i in range(count):
        y = 2016 + (i * 10) // count
        rows.append((f"Shop {i % 500}", rnd.randint(100, 20000), rnd.choice(cats), f"{y}-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}"))
    c.executemany("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES (?, ?, ?, ?)", rows)
    c.commit()
    c.close()


def browser_bench(binary, runs):
    out = {}
    with tempfile.TemporaryDirectory() as full:
        fill_expenses(full, binary, 120_000)
        for label, make_root in (("fresh", None), ("120k expenses", full)):
            times, hwm_start, hwm_views = [], [], []
            for _ in range(runs):
                root = make_root or tempfile.mkdtemp(prefix="tavio-start-")
                p, t, origin, token = start_browser(binary, root)
                times.append(t * 1000)
                hwm_start.append(vm_hwm_kib(p.pid) / 1024)
                for month in range(1, 13):
                    invoke(origin, token, "get_budget_groups_for_month", {"year": 2025, "month": month})
                    invoke(origin, token, "get_budget_status", {"year": 2025, "month": month})
                hwm_views.append(vm_hwm_kib(p.pid) / 1024)
                stop(p)
                if make_root is None:
                    shutil.rmtree(root, ignore_errors=True)
            out[label] = {
                "first answer ms (median)": round(statistics.median(times), 1),
                "first answer ms (min)": round(min(times), 1),
                "peak MiB after start-up": round(statistics.median(hwm_start), 1),
                "peak MiB after month views": round(statistics.median(hwm_views), 1),
            }
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tavio"))
    ap.add_argument("--runs", type=int, default=15)
    a = ap.parse_args()
    binary = os.path.abspath(a.bin)
    result = {"browser shell": browser_bench(binary, a.runs)}
    print(json.dumps(result, indent=2))


if __name__ == "__main__":
    main()
