#!/usr/bin/env python3
"""scripts/retried-tests: which tests each suite's report shows as passing only on their retry."""

import importlib.machinery
import importlib.util
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "retried-tests"
loader = importlib.machinery.SourceFileLoader("retried_tests", str(SCRIPT))
spec = importlib.util.spec_from_loader("retried_tests", loader)
retried = importlib.util.module_from_spec(spec)
loader.exec_module(retried)


def ctest_block(index: str, name: str, outcome: str) -> str:
    return f"""{index} Testing: {name}
{index} Test: {name}
Command: "/bin/x"
Output:
----------------------------------------------------------
Test Failed.
<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test {outcome}.
"{name}" end time: Dec 18 04:51 UTC
----------------------------------------------------------
"""


def vitest_case(title: str, status: str, failures: list[str]) -> dict:
    return {"ancestorTitles": ["group"], "fullName": f"group {title}", "title": title, "status": status,
            "failureMessages": failures}


def playwright_spec(title: str, status: str) -> dict:
    return {"title": title, "tests": [{"projectName": "app", "status": status, "results": []}]}


class RetriedTests(unittest.TestCase):
    def test_ctest_log(self):
        cases = [
            ("passed first time", [("1/2", "A.Steady", "Passed")], []),
            ("failed then passed", [("1/2", "A.Flaky", "Failed"), ("1/2", "A.Flaky", "Passed")], ["A.Flaky"]),
            ("failed twice", [("1/2", "A.Broken", "Failed"), ("1/2", "A.Broken", "Failed")], []),
            ("timed out then passed, among others run in parallel",
             [("1/3", "A.Slow", "Failed"), ("2/3", "A.Steady", "Passed"), ("1/3", "A.Slow", "Passed")], ["A.Slow"]),
        ]
        for label, runs, expected in cases:
            with self.subTest(label):
                log = "Start testing: Dec 18 04:51 UTC\n" + "".join(ctest_block(*run) for run in runs)
                self.assertEqual(retried.ctest_retried(log), expected)

    def test_vitest_report(self):
        cases = [
            ("passed first time", vitest_case("steady", "passed", []), []),
            ("passed with its first run's errors", vitest_case("flaky", "passed", ["Error: boom"]),
             ["src/a.test.ts › group flaky"]),
            ("failed on both runs", vitest_case("broken", "failed", ["Error: boom", "Error: boom"]), []),
            ("skipped", vitest_case("later", "skipped", []), []),
        ]
        for label, case, expected in cases:
            with self.subTest(label):
                report = {"testResults": [{"name": "/work/x/ui/src/a.test.ts", "assertionResults": [case]}]}
                self.assertEqual(retried.vitest_retried(report), expected)

    def test_playwright_report(self):
        report = {"suites": [{
            "title": "car.spec.ts",
            "specs": [playwright_spec("steady", "expected"), playwright_spec("flaky", "flaky"),
                      playwright_spec("broken", "unexpected"), playwright_spec("skipped", "skipped")],
            "suites": [{"title": "a group", "specs": [playwright_spec("nested", "flaky")], "suites": []}],
        }]}
        self.assertEqual(retried.playwright_retried(report),
                         ["car.spec.ts › flaky", "car.spec.ts › a group › nested"])

    def run_script(self, *args: str) -> str:
        done = subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True, check=True)
        return done.stdout

    def test_the_summary(self):
        with tempfile.TemporaryDirectory() as tmp:
            quiet = Path(tmp, "quiet.json")
            quiet.write_text(json.dumps({"suites": [{"title": "a.spec.ts", "specs": [playwright_spec("x", "expected")]}]}))
            flaky = Path(tmp, "flaky.json")
            flaky.write_text(json.dumps({"suites": [{"title": "a.spec.ts", "specs": [playwright_spec("x", "flaky")]}]}))
            log = Path(tmp, "LastTest.log")
            log.write_text(ctest_block("1/1", "A.Steady", "Passed"))
            missing = Path(tmp, "none.json")

            self.assertIn("Passed only on retry: none\n", self.run_script("--ctest", str(log), "--playwright", str(quiet)))
            out = self.run_script("--ctest", str(log), "--playwright", str(flaky))
            self.assertIn("C++ tests (ctest): none\n", out)
            self.assertIn("Playwright: 1\n  a.spec.ts › x\n", out)
            # A report that is missing never reads as a quiet run.
            out = self.run_script("--ctest", str(log), "--vitest", str(missing))
            self.assertNotIn("Passed only on retry: none", out)
            self.assertIn("Vitest: no report (the stage did not finish)\n", out)


if __name__ == "__main__":
    unittest.main()
