#!/usr/bin/env python3
"""ui/playwright.config.ts as Playwright itself reads it: a focused test (`test.only`) is refused
on every run, whether CI is set or not."""

import json
import os
import subprocess
import unittest
from pathlib import Path

UI = Path(__file__).resolve().parents[2] / "ui"
PLAYWRIGHT = UI / "node_modules" / ".bin" / "playwright"


class PlaywrightConfig(unittest.TestCase):
    def test_focused_tests_are_refused_on_and_off_ci(self):
        self.assertTrue(PLAYWRIGHT.exists(), f"{PLAYWRIGHT} is missing: scripts/setup installs it")
        for ci in (None, "1"):
            with self.subTest(CI=ci):
                env = {k: v for k, v in os.environ.items() if k not in ("CI", "PLAYWRIGHT_JSON_OUTPUT_NAME")}
                if ci is not None:
                    env["CI"] = ci
                # Listing loads the configuration without starting a browser; a filter that names
                # no spec keeps it from loading the specs as well.
                done = subprocess.run([str(PLAYWRIGHT), "test", "--list", "--reporter=json", "--pass-with-no-tests",
                                       "no-such-spec"], cwd=UI, env=env, capture_output=True, text=True, timeout=150)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                self.assertIs(json.loads(done.stdout)["config"]["forbidOnly"], True)


if __name__ == "__main__":
    unittest.main()
