#!/usr/bin/env python3
"""Soak: clients reading and writing through the browser shell while the process is killed.

    bench/soak.py [--bin build/tavio] [--clients 8] [--minutes 3] [--kill-every 2:8] [--seed N]

Starts `tavio --browser` on a private data root; N client threads call commands in a loop (about
one write in three: expenses against a chequing account, budget groups, deletions of their own
expenses; reads: month views, budget status, accounts, expense months). At random moments (every
2 to 8 seconds by default) the process gets SIGKILL, in the middle of whatever it is doing. While
it is down the script opens the database as the crash left it and checks:

  - every write the shell answered before the kill is there (created rows with their values,
    deleted rows gone): an answered write is never lost;
  - PRAGMA integrity_check is "ok" and PRAGMA foreign_key_check is empty;
  - the account balance equals its starting balance less the expenses stored against it (each
    expense and its balance move are one transaction, so a kill never splits them).

Then it starts the shell again on the same data and the clients go on. Writes without an answer
(cut off by the kill) may or may not be there; both are fine. The figures are printed as JSON at
the end, and the exit code is 1 when any check failed. Not part of ./test: a run takes minutes.
"""

import argparse
import http.client
import json
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

READY = re.compile(r"^Tavio is listening on (http://127\.0\.0\.1:(\d+))/#token=(\S+)")
START_BALANCE = 10_000_000_000  # cents


class Down(Exception):
    """The shell did not answer (killed, restarting): the call's outcome is unknown."""


class Shell:
    """The running browser shell; replaced after each kill."""

    def __init__(self, binary, data_root):
        self.binary = binary
        self.data_root = data_root
        self.lock = threading.Lock()
        self.proc = None
        self.origin = None
        self.token = None
        self.generation = 0

    def start(self):
        env = dict(os.environ, XDG_DATA_HOME=self.data_root)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        t0 = time.perf_counter()
        p = subprocess.Popen([self.binary, "--browser"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        for line in p.stdout:
            m = READY.match(line.strip())
            if m:
                with self.lock:
                    self.proc, self.origin, self.token = p, m.group(1), m.group(3)
                    self.generation += 1
                # Keep reading stdout so the process never blocks on a full pipe.
                threading.Thread(target=lambda: [None for _ in p.stdout], daemon=True).start()
                return time.perf_counter() - t0
        p.wait()
        raise RuntimeError(f"the browser shell exited ({p.returncode}) without listening")

    def kill(self):
        with self.lock:
            p, self.proc, self.origin, self.token = self.proc, None, None, None
        if p:
            p.send_signal(signal.SIGKILL)
            p.wait()

    def stop(self):
        with self.lock:
            p, self.proc = self.proc, None
        if p:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def call(self, name, args=None):
        with self.lock:
            origin, token = self.origin, self.token
        if origin is None:
            raise Down()
        req = urllib.request.Request(
            f"{origin}/api/invoke/{name}", data=json.dumps(args or {}).encode(), method="POST",
            headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                return True, json.loads(r.read())
        except urllib.error.HTTPError as e:
            if e.code == 400:
                return False, json.loads(e.read())
            raise Down() from e
        except (OSError, ValueError, http.client.HTTPException) as e:  # refused, reset, cut off, half read
            raise Down() from e


class Ledger:
    """What the shell has answered: the writes that must survive."""

    def __init__(self):
        self.lock = threading.Lock()
        self.expenses = {}  # id -> (merchant, amount)
        self.deleted = set()
        self.maybe_deleted = set()  # deletions cut off before their answer
        self.groups = {}  # id -> name
        self.counts = {"reads": 0, "writes answered": 0, "writes refused": 0, "calls cut off": 0}

    def count(self, key):
        with self.lock:
            self.counts[key] += 1


def client(shell, ledger, n, category, account, stop, seed):
    rnd = random.Random(seed)
    seq = 0
    mine = []
    while not stop.is_set():
        seq += 1
        roll = rnd.random()
        try:
            if roll < 0.2:
                merchant, amount = f"soak {n}-{seq}", rnd.randint(1, 50_000)
                ok, r = shell.call("create_expense", {
                    "merchant": merchant, "amount_cents": amount, "budget_category_id": category,
                    "date": f"2026-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}", "account_id": account})
                if ok:
                    with ledger.lock:
                        ledger.expenses[r["id"]] = (merchant, amount)
                    mine.append(r["id"])
            elif roll < 0.27:
                name = f"soak group {n}-{seq}"
                ok, r = shell.call("create_budget_group", {"name": name})
                if ok:
                    with ledger.lock:
                        ledger.groups[r["id"]] = name
            elif roll < 0.33 and mine:
                victim = mine.pop(rnd.randrange(len(mine)))
                # Until the answer comes the deletion may or may not have happened.
                with ledger.lock:
                    ledger.maybe_deleted.add(victim)
                ok, r = shell.call("delete_expense", {"id": victim})
                with ledger.lock:  # answered: done or refused, no longer in doubt
                    ledger.maybe_deleted.discard(victim)
                    if ok:
                        ledger.deleted.add(victim)
            else:
                name, args = rnd.choice([
                    ("get_budget_status", {"year": 2026, "month": rnd.randint(1, 12)}),
                    ("get_budget_groups_for_month", {"year": 2026, "month": rnd.randint(1, 12)}),
                    ("get_expenses", {"year": 2026, "month": rnd.randint(1, 12)}),
                    ("get_accounts", {}),
                    ("get_budget_groups", {}),
                ])
                ok, r = shell.call(name, args)
                ledger.count("reads")
                continue
            ledger.count("writes answered" if ok else "writes refused")
        except Down:
            ledger.count("calls cut off")
            time.sleep(0.05)


def check(db_path, ledger, account):
    """The database as the crash left it; answers a list of failures."""
    failures = []
    with ledger.lock:
        expenses = dict(ledger.expenses)
        deleted = set(ledger.deleted)
        maybe_deleted = set(ledger.maybe_deleted)
        groups = dict(ledger.groups)
    c = sqlite3.connect(db_path)
    try:
        integrity = c.execute("PRAGMA integrity_check").fetchone()[0]
        if integrity != "ok":
            failures.append(f"integrity_check: {integrity}")
        fk = c.execute("PRAGMA foreign_key_check").fetchall()
        if fk:
            failures.append(f"foreign_key_check: {fk[:5]}")
        stored = {row[0]: (row[1], row[2]) for row in c.execute("SELECT id, merchant, amount_cents FROM expenses")}
        for i, value in expenses.items():
            if i in deleted:
                if i in stored:
                    failures.append(f"deleted expense {i} is back")
            elif i in maybe_deleted and i not in stored:
                pass
            elif stored.get(i) != value:
                failures.append(f"answered expense {i} {value} is {stored.get(i)}")
        stored_groups = {row[0]: row[1] for row in c.execute("SELECT id, name FROM budget_groups")}
        for i, name in groups.items():
            if stored_groups.get(i) != name:
                failures.append(f"answered budget group {i} {name!r} is {stored_groups.get(i)!r}")
        balance = c.execute("SELECT balance_cents FROM accounts WHERE id = ?", (account,)).fetchone()[0]
        spent = c.execute("SELECT COALESCE(SUM(amount_cents), 0) FROM expenses WHERE account_id = ?",
                          (account,)).fetchone()[0]
        if balance != START_BALANCE - spent:
            failures.append(f"balance {balance} != {START_BALANCE} - {spent}")
    finally:
        c.close()
    return failures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tavio"))
    ap.add_argument("--clients", type=int, default=8)
    ap.add_argument("--minutes", type=float, default=3)
    ap.add_argument("--kill-every", default="2:8", help="seconds between kills, MIN:MAX")
    ap.add_argument("--seed", type=int, default=None)
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rnd = random.Random(seed)
    lo, hi = (float(x) for x in a.kill_every.split(":"))

    root = tempfile.mkdtemp(prefix="tavio-soak-")
    db_path = os.path.join(root, "org.pelvaro.tavio", "tavio.db")
    shell = Shell(os.path.abspath(a.bin), root)
    shell.start()
    ok, r = shell.call("create_budget_group", {"name": "Soak"})
    assert ok, r
    ok, r = shell.call("create_budget_category", {"group_id": r["id"], "name": "Everything", "target_cents": 100000})
    assert ok, r
    category = r["id"]
    ok, r = shell.call("create_account", {"name": "Soak chequing", "institution": "Bank",
                                          "account_type": "chequing", "currency": "CAD"})
    assert ok, r
    account = r["id"]
    ok, r = shell.call("update_account_balance", {"id": account, "balance_cents": START_BALANCE})
    assert ok, r

    ledger = Ledger()
    stop = threading.Event()
    threads = [threading.Thread(target=client, args=(shell, ledger, n, category, account, stop, seed + n), daemon=True)
               for n in range(a.clients)]
    for t in threads:
        t.start()

    failures, kills, restarts = [], 0, []
    end = time.monotonic() + a.minutes * 60
    while time.monotonic() < end:
        time.sleep(min(rnd.uniform(lo, hi), max(0.0, end - time.monotonic())))
        if time.monotonic() >= end:
            break
        shell.kill()
        kills += 1
        found = check(db_path, ledger, account)
        failures += [f"after kill {kills}: {f}" for f in found]
        restarts.append(shell.start())

    stop.set()
    for t in threads:
        t.join(60)
    shell.kill()
    kills += 1
    failures += [f"at the end: {f}" for f in check(db_path, ledger, account)]

    with sqlite3.connect(db_path) as c:
        stored = c.execute("SELECT COUNT(*) FROM expenses").fetchone()[0]
    figures = {
        "seed": seed,
        "clients": a.clients,
        "minutes": a.minutes,
        "kills (SIGKILL)": kills,
        **ledger.counts,
        "answered expenses kept": len(ledger.expenses) - len(ledger.deleted),
        "answered deletions": len(ledger.deleted),
        "answered budget groups": len(ledger.groups),
        "expenses stored at the end": stored,
        "restart to listening, median ms": round(sorted(restarts)[len(restarts) // 2] * 1000, 1) if restarts else None,
        "failures": failures[:50],
    }
    print(json.dumps(figures, indent=2))
    if not failures:
        import shutil
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"data kept in {root}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
