#!/usr/bin/env python3
"""Start-up time and memory of the browser shell and of the desktop window.

    bench/startup.py [--bin build/tavio] [--against other/tavio] [--runs 15] [--shell browser|window|both]

Browser shell (`tavio --browser`): the time from launch to the first answered command, on a fresh
data root and on one holding 120,000 expenses, with the CPU time the process had used by then (less
disturbed than the time by other work on the machine), and the peak resident memory (VmHWM) after
start-up and after the budget month views of twelve months.

Window (under a private Xvfb and session bus, with the window's test hooks): the time from launch
to the first animation frame in which the page holds the picker's profile buttons, and the summed
proportional memory (PSS) of the application and every process it started (WebKit's web and
network processes) 10 s after launch on the picker, then after visiting every screen once.

Every wait has a deadline and every process started here runs in a process group of its own that
is killed at the end, so a hang ends the run with an error instead of blocking it.

The window's figures include when the window was first drawn (builds whose window reports it) and
the size of the scripts the first screen loaded. With --against, a second build is measured in the
same run, its window launches alternating with the first build's.

Medians of the runs are printed; docs/performance.md keeps the figures beside their targets.
"""

import argparse
import json
import os
import random
import re
import select
import shutil
import signal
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


def cpu_ms(pid):
    """CPU time the process's threads have used so far (scheduler statistics, nanoseconds)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e6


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
            return p, time.perf_counter() - t0, origin, token, cpu_ms(p.pid)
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
    p, _, _, _, _ = start_browser(binary, data_root)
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
            times, cpu, hwm_start, hwm_views = [], [], [], []
            for _ in range(runs):
                root = make_root or tempfile.mkdtemp(prefix="tavio-start-")
                p, t, origin, token, used = start_browser(binary, root)
                times.append(t * 1000)
                cpu.append(used)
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
                "CPU ms used by the first answer (median)": round(statistics.median(cpu), 1),
                "peak MiB after start-up": round(statistics.median(hwm_start), 1),
                "peak MiB after month views": round(statistics.median(hwm_views), 1),
            }
    return out


# ---------------------------------------------------------------- window

# Every screen a user can reach from the frame, visited once after the picker.
SCREENS = [
    "/", "/spending/budget", "/spending/transactions", "/spending/income", "/spending/recurring",
    "/wealth/accounts", "/wealth/projects", "/wealth/assets", "/wealth/net-worth",
    "/wealth/where-to-put-your-money", "/insights/trends", "/insights/year-summary",
    "/insights/projection", "/insights/retirement", "/car", "/car/garage", "/car/maintenance",
    "/ai", "/ai/chat", "/settings", "/settings/ai-provider",
]

# The first animation frame in which the picker's profile buttons are in the page, as epoch ms;
# `early` says they were already there when this ran: the time is then the page's own mark of the
# moment it drew them (`tavio:first-screen-drawn`), or an upper bound in a build without the mark.
PICKER_FRAME_JS = (
    "const has=()=>document.querySelector('.picker__profile')!==null;const early=has();"
    "const mark=performance.getEntriesByName('tavio:first-screen-drawn')[0];"
    "const at=early&&mark?performance.timeOrigin+mark.startTime:"
    "await new Promise((resolve)=>{const f=()=>has()?resolve(performance.timeOrigin+performance.now())"
    ":requestAnimationFrame(f);requestAnimationFrame(f);});"
    "if(early)await new Promise((resolve)=>requestAnimationFrame(()=>resolve()));"
    "const fcp=performance.getEntriesByName('first-contentful-paint')[0];"
    "return {at, early, origin: performance.timeOrigin, fcp: fcp ? performance.timeOrigin + fcp.startTime : null};"
)

# The scripts the first screen loads and their sizes before compression: the page's scripts, what
# they import statically, and the dictionary of the page's language that the interface imports
# before it draws (a build with both dictionaries in its one script has no separate one). The
# page's module preload links are not read: by the time this runs, the scripts fetched ahead while
# the page sat idle have added theirs, and those are not the first screen's.
FIRST_SCREEN_SCRIPTS_JS = (
    "const sizes={};const texts=[];"
    "const todo=[...document.scripts].filter((s)=>s.src).map((s)=>s.src);"
    "const load=async(u)=>{const b=await (await fetch(u)).arrayBuffer();sizes[new URL(u).pathname]=b.byteLength;"
    "const t=new TextDecoder().decode(b);texts.push([u,t]);return t;};"
    "while(todo.length){const u=todo.pop();if(sizes[new URL(u).pathname]!==undefined)continue;const t=await load(u);"
    "for(const m of t.matchAll(/(?:from|import)\\s*[\"'`](\\.\\/[^\"'`]+\\.js)[\"'`]/g))todo.push(new URL(m[1],u).href);}"
    "const lang=document.documentElement.lang.toLowerCase().startsWith('fr')?'fr':'en';"
    "for(const [u,t] of texts.slice()){const m=t.match(new RegExp('import\\\\([\"`](\\\\./'+lang+'-[^\"`]+\\\\.js)[\"`]\\\\)'));"
    "if(m&&sizes[new URL(m[1],u).pathname]===undefined){await load(new URL(m[1],u).href);break;}}"
    "return sizes;"
)

# A command sent as the interface sends it (its answer goes to no one).
def command_js(name):
    return ("window.webkit.messageHandlers.tavio.postMessage(JSON.stringify("
            f"{{kind:'invoke',id:{10**9 + random.randint(0, 10**6)},cmd:'{name}',args:{{}}}}));return true;")


# Goes to `path` as a link would, then waits for the page's heading or 5 s.
def visit_js(path):
    return (f"history.pushState(null,'','{path}');dispatchEvent(new PopStateEvent('popstate',{{state:null}}));"
            "const end=Date.now()+5000;while(Date.now()<end){await new Promise(r=>setTimeout(r,50));"
            "const h=document.querySelector('#surface-heading');if(h&&location.pathname==='" + path + "')break;}"
            "await new Promise(r=>setTimeout(r,300));return location.pathname;")


class Deadline(Exception):
    pass


class LineReader:
    """Lines of a pipe, each wait bounded."""

    def __init__(self, fd):
        self.fd = fd
        self.buf = b""
        self.seen = {}  # first time (epoch ms) each skipped line was read

    def line(self, prefix, seconds):
        end = time.monotonic() + seconds
        while True:
            while b"\n" in self.buf:
                raw, self.buf = self.buf.split(b"\n", 1)
                text = raw.decode(errors="replace")
                if text.startswith(prefix):
                    return text
                self.seen.setdefault(text, time.time() * 1000)
            left = end - time.monotonic()
            if left <= 0:
                raise Deadline(f"no line starting with {prefix!r} within {seconds} s")
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                chunk = os.read(self.fd, 65536)
                if not chunk:
                    raise Deadline(f"the process ended before {prefix!r}")
                self.buf += chunk


def read_fd_line(fd, seconds):
    reader = LineReader(fd)
    return reader.line("", seconds)


def kill_group(p):
    if p is None or p.poll() is not None:
        return
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        pass


def start_reporting(argv):
    """Starts a server that writes where to reach it on a descriptor whose number `argv(fd)` puts on
    its command line; answers the process and that first line (20 s at most)."""
    r, w = os.pipe()
    p = subprocess.Popen(argv(w), pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    os.close(w)
    try:
        line = read_fd_line(r, 20).strip()
    except Deadline:
        kill_group(p)
        raise
    finally:
        os.close(r)
    return p, line


def start_xvfb():
    p, number = start_reporting(
        lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"])
    return p, f":{number}"


def start_session_bus():
    return start_reporting(
        lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={fd}"])


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def pss_mib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def pss_by_process(pid):
    """PSS in MiB of the process and each of its descendants, by name (summed for equal names)."""
    out = {}
    for p in descendants(pid):
        out[process_name(p)] = out.get(process_name(p), 0.0) + pss_mib(p)
    return out


def window_run(binary, display, bus, home, visit):
    """One launch on a fresh data root; the caches and settings of `home` persist across launches,
    as a user's do."""
    root = tempfile.mkdtemp(prefix="tavio-window-")
    env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus, XDG_DATA_HOME=f"{root}/data",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config", XDG_RUNTIME_DIR=home,
               TAVIO_TEST_HOOKS="1", TAVIO_TEST_CREDENTIALS="memory", NO_AT_BRIDGE="1",
               WEBKIT_DISABLE_COMPOSITING_MODE="1")
    env.pop("WAYLAND_DISPLAY", None)
    p = None
    try:
        launched = time.time() * 1000
        p = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        out = LineReader(p.stdout.fileno())

        def ask(js, seconds=30):
            p.stdin.write(("eval " + js + "\n").encode())
            p.stdin.flush()
            line = out.line("test-hook: ", seconds)
            if not line.startswith("test-hook: result "):
                raise RuntimeError(line)
            return json.loads(line[len("test-hook: result "):])

        out.line("test-hook: ready", 60)
        drawn = out.seen.get("test-hook: drawn")
        frame = ask(PICKER_FRAME_JS)
        result = {
            # A build whose window says nothing when first drawn has no figure here.
            "window drawn ms": None if drawn is None else drawn - launched,
            "first picker frame ms": frame["at"] - launched,
            "picker already drawn when asked": frame["early"],
            "page start ms": frame["origin"] - launched,
            "first contentful paint ms": None if frame["fcp"] is None else frame["fcp"] - launched,
        }
        if visit:
            result["first-screen scripts"] = ask(FIRST_SCREEN_SCRIPTS_JS)
        time.sleep(max(0.0, 10 - (time.time() * 1000 - launched) / 1000))
        result["pss at start"] = pss_by_process(p.pid)
        if visit:
            for name in ("mark_picker_passed", "complete_onboarding"):
                ask(command_js(name))
            time.sleep(0.3)
            result["screens reached"] = sum(ask(visit_js(path)) == path for path in SCREENS)
            time.sleep(2)
            result["pss after every screen"] = pss_by_process(p.pid)
        return result
    finally:
        kill_group(p)
        shutil.rmtree(root, ignore_errors=True)


def window_bench(binaries, runs):
    """The window figures of each binary; with several, their launches alternate, so a change in the
    machine's load falls on all of them alike."""
    xvfb = bus = None
    homes = [tempfile.mkdtemp(prefix="tavio-window-home-") for _ in binaries]
    results = [[] for _ in binaries]
    try:
        xvfb, display = start_xvfb()
        bus, address = start_session_bus()
        # One launch each first, so every measured one finds the files in the page cache and the
        # font and shader caches made.
        for binary, home in zip(binaries, homes):
            os.chmod(home, 0o700)
            window_run(binary, display, address, home, visit=False)
        for i in range(runs):
            for k, (binary, home) in enumerate(zip(binaries, homes)):
                results[k].append(window_run(binary, display, address, home, visit=(i == 0)))
    finally:
        kill_group(bus)
        kill_group(xvfb)
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)
    return [window_summary(r) for r in results]


def window_summary(results):
    def total(r, key):
        return sum(r[key].values())

    first = results[0]
    paints = [r["first contentful paint ms"] for r in results if r["first contentful paint ms"] is not None]
    drawn = [r["window drawn ms"] for r in results if r["window drawn ms"] is not None]
    scripts = first["first-screen scripts"]
    dictionary = sum(size for path, size in scripts.items() if re.search(r"/(en|fr)-[^/]*[.]js$", path))
    return {
        "window drawn ms (median)": round(statistics.median(drawn), 1) if drawn else None,
        "first picker frame ms (median)": round(statistics.median(r["first picker frame ms"] for r in results), 1),
        "first picker frame ms (min)": round(min(r["first picker frame ms"] for r in results), 1),
        "runs where the picker was drawn before it was asked": sum(r["picker already drawn when asked"] for r in results),
        "page start ms (median)": round(statistics.median(r["page start ms"] for r in results), 1),
        # The page's own share, launch by launch: what its scripts decide, less the window's start.
        "page start to first picker frame ms (median)": round(
            statistics.median(r["first picker frame ms"] - r["page start ms"] for r in results), 1),
        "first contentful paint ms (median)": round(statistics.median(paints), 1) if paints else None,
        "first-screen script KB": round(sum(scripts.values()) / 1000, 1),
        "of which the dictionary KB": round(dictionary / 1000, 1),
        "first-screen script files": len(scripts),
        "PSS MiB at start (median)": round(statistics.median(total(r, "pss at start") for r in results), 1),
        "PSS MiB at start by process (first run)": {k: round(v, 1) for k, v in first["pss at start"].items()},
        "screens reached": f'{first["screens reached"]} of {len(SCREENS)}',
        "PSS MiB after every screen": round(total(first, "pss after every screen"), 1),
        "PSS MiB after every screen by process": {k: round(v, 1) for k, v in first["pss after every screen"].items()},
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tavio"))
    ap.add_argument("--against", help="another build's binary, measured back to back with --bin")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--shell", choices=("browser", "window", "both"), default="both")
    a = ap.parse_args()
    binaries = [os.path.abspath(a.bin)] + ([os.path.abspath(a.against)] if a.against else [])
    results = {b: {} for b in binaries}
    if a.shell in ("browser", "both"):
        for b in binaries:
            results[b]["browser shell"] = browser_bench(b, a.runs)
    if a.shell in ("window", "both"):
        for b, r in zip(binaries, window_bench(binaries, max(1, a.runs // 3))):
            results[b]["window"] = r
    print(json.dumps(results if a.against else results[binaries[0]], indent=2))


if __name__ == "__main__":
    main()
