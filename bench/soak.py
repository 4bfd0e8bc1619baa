#!/usr/bin/env python3
"""Soak: clients reading and writing through the browser shell while the process is killed.

    bench/soak.py [--bin build/tavio] [--clients 8] [--minutes 3] [--kill-every 2:8] [--seed N]

Starts `tavio --browser` on a private data root; N client threads call commands in a loop (about
one write in three: expenses against a chequing account, budget groups, deletions of their own
expenses, and writes the shell must refuse: an amount of 0 or past the money limit, an unknown
account or category, a balance past the limit; reads: month views, budget status, accounts,
expense months). At random moments (every 2 to 8 seconds by default) the process gets SIGKILL, in
the middle of whatever it is doing. Then:

  1. A copy of the files as the kill left them (the database and its -wal) is checked by SQLite
     here, so the files the application will open are not touched first.
  2. The shell is started again on the same data: its own open recovers the database. Through its
     commands (expense months, accounts, budget groups) and a read-only connection opened beside
     it, the script checks what the application now holds.

Both checks ask:

  - every write the shell answered before the kill is there (created rows with their values,
    deleted rows gone): an answered write is never lost;
  - no refused write left anything behind (no expense of a refused call, the balance untouched);
  - PRAGMA integrity_check is "ok" and PRAGMA foreign_key_check is empty;
  - the account balance equals its starting balance less the expenses stored against it (each
    expense and its balance move are one transaction, so a kill never splits them).

The clients go on with the restarted shell. Writes without an answer (cut off by the kill) may or
may not be there; both are fine. Any answer other than a result or a refusal (a 5xx above all) is
an error, never taken for a cut-off call. The figures are printed as JSON at the end, and the exit
code is 1 when any check failed. Not part of ./test: a run takes minutes.
"""

import argparse
import http.client
import json
import os
import random
import re
import shutil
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


class Failed(Exception):
    """The shell answered, but with neither a result nor a refusal (a 5xx, an unexpected status)."""


class Shell:
    """The running browser shell; replaced after each kill."""

    def __init__(self, binary, data_root):
        self.binary = binary
        self.data_root = data_root
        self.lock = threading.Lock()
        self.proc = None
        self.origin = None
        self.token = None
        self.held = None  # (origin, token) of a started shell not yet given to the clients
        self.generation = 0

    def start(self, hold=False):
        """Starts the shell; with `hold` only call(..., held=True) reaches it until release()."""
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
                    self.proc = p
                    if hold:
                        self.held = (m.group(1), m.group(3))
                    else:
                        self.origin, self.token = m.group(1), m.group(3)
                    self.generation += 1
                # Keep reading stdout so the process never blocks on a full pipe.
                threading.Thread(target=lambda: [None for _ in p.stdout], daemon=True).start()
                return time.perf_counter() - t0
        p.wait()
        raise RuntimeError(f"the browser shell exited ({p.returncode}) without listening")

    def release(self):
        with self.lock:
            if self.held:
                (self.origin, self.token), self.held = self.held, None

    def kill(self):
        with self.lock:
            p, self.proc, self.origin, self.token, self.held = self.proc, None, None, None, None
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

    def call(self, name, args=None, held=False):
        with self.lock:
            origin, token = self.held if held and self.held else (self.origin, self.token)
        if origin is None:
            raise Down()
        req = urllib.request.Request(
            f"{origin}/api/invoke/{name}", data=json.dumps(args or {}).encode(), method="POST",
            headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                return True, json.loads(r.read())
        except urllib.error.HTTPError as e:
            try:
                body = e.read()
            except (OSError, http.client.HTTPException) as cut:  # the answer was cut off mid-body
                raise Down() from cut
            if e.code == 400:
                return False, json.loads(body)
            raise Failed(f"{name}: HTTP {e.code} {body[:200]!r}") from e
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
        self.counts = {"reads": 0, "writes answered": 0, "writes refused": 0, "refusals asked for": 0,
                       "refusals answered": 0, "calls cut off": 0, "error answers": 0}
        self.errors = []  # answers that were neither a result nor a refusal
        self.wrongly_accepted = []  # calls that must be refused but were not

    def count(self, key):
        with self.lock:
            self.counts[key] += 1


REFUSED_MERCHANT = "soak refused"


def refused_call(rnd, n, seq, category, account):
    """A write the shell must refuse, and that must leave nothing behind."""
    expense = {"merchant": f"{REFUSED_MERCHANT} {n}-{seq}", "amount_cents": 100, "budget_category_id": category,
               "date": "2026-06-15", "account_id": account}
    kind = rnd.randrange(5)
    if kind == 0:
        expense["amount_cents"] = 0
    elif kind == 1:
        expense["amount_cents"] = 100_000_000_000_000  # 13 integer digits of dollars
    elif kind == 2:
        expense["account_id"] = 999_999_999
    elif kind == 3:
        expense["budget_category_id"] = 999_999_999
    else:
        return "update_account_balance", {"id": account, "balance_cents": -100_000_000_000_000}
    return "create_expense", expense


def client(shell, ledger, n, category, account, stop, seed):
    rnd = random.Random(seed)
    seq = 0
    mine = []
    while not stop.is_set():
        seq += 1
        roll = rnd.random()
        try:
            if roll < 0.04:
                name, args = refused_call(rnd, n, seq, category, account)
                ledger.count("refusals asked for")
                ok, r = shell.call(name, args)
                if ok:
                    with ledger.lock:
                        ledger.wrongly_accepted.append(f"{name} {args} was accepted: {r}")
                else:
                    ledger.count("refusals answered")
                continue
            elif roll < 0.2:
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
        except Failed as e:
            ledger.count("error answers")
            with ledger.lock:
                ledger.errors.append(str(e))


def compare(ledger, stored, stored_groups, balance, spent):
    """What a check read (expenses id -> (merchant, amount, account), groups id -> name, the
    account's balance and the sum of its expenses) against what the shell answered."""
    failures = []
    with ledger.lock:
        expenses = dict(ledger.expenses)
        deleted = set(ledger.deleted)
        maybe_deleted = set(ledger.maybe_deleted)
        groups = dict(ledger.groups)
    for i, value in expenses.items():
        if i in deleted:
            if i in stored:
                failures.append(f"deleted expense {i} is back")
        elif i in maybe_deleted and i not in stored:
            pass
        elif stored.get(i, (None, None))[:2] != value:
            failures.append(f"answered expense {i} {value} is {stored.get(i)}")
    left = [i for i, v in stored.items() if v[0].startswith(REFUSED_MERCHANT)]
    if left:
        failures.append(f"refused expenses left behind: {left[:5]}")
    for i, name in groups.items():
        if stored_groups.get(i) != name:
            failures.append(f"answered budget group {i} {name!r} is {stored_groups.get(i)!r}")
    if balance != START_BALANCE - spent:
        failures.append(f"balance {balance} != {START_BALANCE} - {spent}")
    return failures


def sql_checks(c):
    failures = []
    integrity = c.execute("PRAGMA integrity_check").fetchone()[0]
    if integrity != "ok":
        failures.append(f"integrity_check: {integrity}")
    fk = c.execute("PRAGMA foreign_key_check").fetchall()
    if fk:
        failures.append(f"foreign_key_check: {fk[:5]}")
    return failures


def check_files(db_path, ledger, account, scratch):
    """A copy of the database as the kill left it, checked by SQLite here; answers the failures."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    copy = os.path.join(scratch, "tavio.db")
    for suffix in ("", "-wal"):
        if os.path.exists(db_path + suffix):
            shutil.copyfile(db_path + suffix, copy + suffix)
    c = sqlite3.connect(copy)
    try:
        failures = sql_checks(c)
        stored = {r[0]: (r[1], r[2], r[3]) for r in c.execute("SELECT id, merchant, amount_cents, account_id FROM expenses")}
        stored_groups = {r[0]: r[1] for r in c.execute("SELECT id, name FROM budget_groups")}
        balance = c.execute("SELECT balance_cents FROM accounts WHERE id = ?", (account,)).fetchone()[0]
    finally:
        c.close()
        shutil.rmtree(scratch, ignore_errors=True)
    spent = sum(v[1] for v in stored.values() if v[2] == account)
    return failures + compare(ledger, stored, stored_groups, balance, spent)


def check_app(shell, db_path, ledger, account):
    """The restarted shell, before any client call reaches it: what its commands answer and what a
    read-only connection beside it sees; answers the failures."""
    failures = []
    try:
        stored = {}
        for month in range(1, 13):
            ok, rows = shell.call("get_expenses", {"year": 2026, "month": month}, held=True)
            if not ok:
                return [f"get_expenses refused after the restart: {rows}"]
            stored.update({e["id"]: (e["merchant"], e["amount_cents"], e["account_id"]) for e in rows})
        ok, groups = shell.call("get_budget_groups", held=True)
        ok2, accounts = shell.call("get_accounts", held=True)
        if not ok or not ok2:
            return [f"reads refused after the restart: {groups if not ok else accounts}"]
    except (Down, Failed) as e:
        return [f"the restarted shell did not answer: {e!r}"]
    stored_groups = {g["id"]: g["name"] for g in groups}
    balance = next((a["balance_cents"] for a in accounts if a["id"] == account), None)
    spent = sum(v[1] for v in stored.values() if v[2] == account)
    failures += compare(ledger, stored, stored_groups, balance, spent)
    c = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    try:
        failures += sql_checks(c)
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
    scratch = os.path.join(root, "crash-copy")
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
        failures += [f"after kill {kills}, the files: {f}" for f in check_files(db_path, ledger, account, scratch)]
        # The clients wait while the checks run: the shell takes no call of theirs until then.
        restarts.append(shell.start(hold=True))
        failures += [f"after kill {kills}, the restarted shell: {f}" for f in check_app(shell, db_path, ledger, account)]
        shell.release()

    stop.set()
    for t in threads:
        t.join(60)
    shell.kill()
    kills += 1
    failures += [f"at the end, the files: {f}" for f in check_files(db_path, ledger, account, scratch)]
    shell.start(hold=True)
    failures += [f"at the end, the restarted shell: {f}" for f in check_app(shell, db_path, ledger, account)]
    shell.stop()
    failures += [f"error answer: {e}" for e in ledger.errors[:20]]
    failures += [f"not refused: {e}" for e in ledger.wrongly_accepted[:20]]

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
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"data kept in {root}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
