#!/usr/bin/env python3
"""scripts/sanitizer-reports: a sanitizer's report on any run of a test fails the sanitized stage."""

import importlib.machinery
import importlib.util
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "sanitizer-reports"
loader = importlib.machinery.SourceFileLoader("sanitizer_reports", str(SCRIPT))
spec = importlib.util.spec_from_loader("sanitizer_reports", loader)
reports = importlib.util.module_from_spec(spec)
loader.exec_module(reports)

ASAN = "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010"
LEAK = "==4242==ERROR: LeakSanitizer: detected memory leaks"
UBSAN = "src/base/money.cpp:41:17: runtime error: signed integer overflow"
TSAN = "WARNING: ThreadSanitizer: data race (pid=4242)"


def ctest_block(index: str, name: str, outcome: str, output: str, command: str = "/bin/x") -> str:
    """One run of one test as ctest writes it to LastTest.log."""
    return f"""{index} Testing: {name}
{index} Test: {name}
Command: "{command}"
Directory: /work/build-fuzz
"{name}" start time: Dec 18 04:51 UTC
Output:
----------------------------------------------------------
{output}
<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test {outcome}.
"{name}" end time: Dec 18 04:51 UTC
----------------------------------------------------------

"""


def log_of(*runs) -> str:
    return "Start testing: Dec 18 04:51 UTC\n----------------------------------------------------------\n" + "".join(
        ctest_block(*run) for run in runs) + "End testing: Dec 18 04:52 UTC\n"


class SanitizerReports(unittest.TestCase):
    def test_reports_in_the_log(self):
        cases = [
            ("clean runs", [("1/2", "A.Steady", "Passed", "[ PASSED ] 1 test."),
                            ("2/2", "A.Other", "Failed", "Expected: 1\n  Actual: 2")], []),
            ("a memory error, then a passing retry",
             [("1/2", "A.Flaky", "Failed", f"[ RUN ] A.Flaky\n{ASAN}\n#0 0x4f2 in f"),
              ("2/2", "A.Steady", "Passed", "ok"), ("1/2", "A.Flaky", "Passed", "[ PASSED ] 1 test.")],
             [("A.Flaky", 1, ASAN)]),
            ("a leak in a run that passed (the binary a test starts)",
             [("1/1", "Startup.Runs", "Passed", f"started\n\n{LEAK}\n\nDirect leak of 8 byte(s)")],
             [("Startup.Runs", 1, LEAK)]),
            ("undefined behaviour on both runs, named once per run",
             [("1/1", "Money.Sum", "Failed", f"{UBSAN}\nSUMMARY: UndefinedBehaviorSanitizer: undefined-behavior"),
              ("1/1", "Money.Sum", "Failed", UBSAN)],
             [("Money.Sum", 1, UBSAN), ("Money.Sum", 2, UBSAN)]),
            ("a data race", [("1/1", "Pool.Stops", "Passed", TSAN)], [("Pool.Stops", 1, TSAN)]),
            ("only a summary line", [("1/1", "A.B", "Failed", "SUMMARY: AddressSanitizer: 8 byte(s) leaked")],
             [("A.B", 1, "SUMMARY: AddressSanitizer: 8 byte(s) leaked")]),
            ("the words outside a test's output, or not as a report",
             [("1/1", "Image.Decode", "Passed", "AddressSanitizer and ThreadSanitizer reserve address space",
               "/bin/sh -c 'echo runtime error: x'")], []),
        ]
        for label, runs, expected in cases:
            with self.subTest(label):
                self.assertEqual(reports.sanitizer_reports(log_of(*runs)), expected)

    def run_script(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True)

    def test_the_exit_status_and_the_names(self):
        with tempfile.TemporaryDirectory() as tmp:
            hidden = Path(tmp, "hidden.log")
            hidden.write_text(log_of(("1/1", "A.Flaky", "Failed", ASAN), ("1/1", "A.Flaky", "Passed", "ok")))
            clean = Path(tmp, "clean.log")
            clean.write_text(log_of(("1/1", "A.Steady", "Passed", "ok")))

            done = self.run_script(str(hidden))
            self.assertEqual(done.returncode, 1)
            self.assertIn(f"  A.Flaky (run 1): {ASAN}\n", done.stdout)
            self.assertEqual(self.run_script(str(clean)).returncode, 0)
            # A log that is missing is no clean run.
            missing = self.run_script(str(Path(tmp, "none.log")))
            self.assertEqual(missing.returncode, 2)
            self.assertIn("cannot read", missing.stderr)


if __name__ == "__main__":
    unittest.main()
