import AxeBuilder from '@axe-core/playwright';
import { expect, type Page } from '@playwright/test';

/**
 * Runs axe on the page as it stands and fails on every serious or critical violation, naming the
 * rule and the elements, so the message says what to mend. `exclude` leaves out parts another
 * check owns (CSS selectors). It waits for what is moving to settle.
 */
export async function expectNoSeriousAxeViolations(page: Page, exclude: string[] = []): Promise<void> {
  // A notice or a dialog still fading in has colours between its two looks, and axe would measure
  // those: every transition and finite animation ends first (a spinner's endless one is left alone).
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => undefined)),
    ),
  );
  let builder = new AxeBuilder({ page });
  for (const selector of exclude) builder = builder.exclude(selector);
  const { violations } = await builder.analyze();
  const serious = violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.help}\n  ${v.nodes.map((n) => n.target.join(' ')).join('\n  ')}`);
  expect(serious, serious.join('\n')).toEqual([]);
}
