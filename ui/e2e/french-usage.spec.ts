import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { must, seedAccount, seedBudgetGroup } from './support/backend';
import { startsIn, useSpecApp, type Language, type Theme } from './support/spec';

// French written one way against the real backend: a household with two hundred billion dollars in
// a TFSA sees billions as "G $" on the projection and on net worth alike, the projection's months
// shortened one way with the typographic apostrophe, an expense of the first of the month dated
// "1er", a merchant called "Chez Ma Tante" named once, and the money field's dollar sign where
// every amount has it. Each touched screen is looked at in French dark at 800 px and in English
// light at 1280 px, with the axe check.

const MERCHANT = 'Chez Ma Tante';

/** The first of the current local month, "YYYY-MM-01". */
function firstOfMonth(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
}

const app = useSpecApp({
  seed: async (started) => {
    const ids = await seedBudgetGroup(started, 'Living', { Groceries: 60_000 });
    await seedAccount(started, { name: 'Placements', institution: 'Caisse', account_type: 'tfsa', balance_cents: 20_000_000_000_000 });
    await must(started, 'create_expense', {
      merchant: MERCHANT,
      amount_cents: 4_510,
      budget_category_id: ids.Groceries,
      date: firstOfMonth(),
      account_id: null,
    });
    await must(started, 'record_net_worth_snapshot');
  },
});

const main = (page: Page) => page.locator('#surface-main');

async function visit(page: Page, path: string) {
  await page.goto(app.origin + path);
  await expect(main(page).getByRole('heading', { level: 1 })).toBeVisible();
  await expect(main(page).locator('.ui-skeleton')).toHaveCount(0);
}

const texts = (page: Page, selector: string) => page.locator(selector).allTextContents();

test('in French: billions, months, the first of the month and a merchant named "Chez …", one way on every screen', async ({ page }) => {
  await startsIn(page, 'fr', 'light');

  await visit(page, '/insights/projection');
  await expect(page.locator('.projection-chart__tick text').first()).toBeVisible();
  const projectionTicks = await texts(page, '.projection-chart__tick text');
  expect(projectionTicks.some((tick) => tick.includes('G\u00a0$')), projectionTicks.join(' | ')).toBe(true);
  expect(projectionTicks.filter((tick) => /Md|Bn/.test(tick))).toEqual([]);
  const months = await texts(page, '.projection-chart__month');
  expect(months.length).toBeGreaterThan(1);
  // "juill. ’26": the shortened month with its dot, the year with the typographic apostrophe.
  expect(months.filter((month) => !/^(janv\.|févr\.|mars|avr\.|mai|juin|juill\.|août|sept\.|oct\.|nov\.|déc\.) ’\d\d$/.test(month))).toEqual([]);

  await visit(page, '/wealth/net-worth');
  await expect(page.locator('.net-worth-chart__tick text').first()).toBeVisible();
  const netWorthTicks = await texts(page, '.net-worth-chart__tick text');
  expect(netWorthTicks.some((tick) => tick.includes('G\u00a0$')), netWorthTicks.join(' | ')).toBe(true);
  expect(netWorthTicks.filter((tick) => /Md|Bn/.test(tick))).toEqual([]);

  await visit(page, '/spending/transactions');
  const row = main(page).getByRole('row', { name: `Ouvrir la dépense « ${MERCHANT} »`, exact: true });
  await expect(row).toContainText(/\b1er (janv\.|févr\.|mars|avr\.|mai|juin|juill\.|août|sept\.|oct\.|nov\.|déc\.)/);
  await expect(main(page).getByRole('checkbox', { name: `Sélectionner la dépense « ${MERCHANT} »`, exact: true })).toBeVisible();
});

test('the money field puts the dollar sign after the figure in French and before it in English', async ({ page }) => {
  for (const [language, typed, shown] of [
    ['fr', '12345,67', '12\u202f345,67'],
    ['en', '12345.67', '12,345.67'],
  ] as const) {
    await startsIn(page, language, 'light');
    await visit(page, '/spending/transactions');
    await main(page).getByRole('button', { name: language === 'fr' ? 'Ajouter une dépense' : 'Add expense' }).first().click();
    const dialog = page.getByRole('dialog');
    const amount = dialog.getByLabel(language === 'fr' ? 'Montant' : 'Amount');
    await amount.fill(typed);
    await amount.press('Tab');
    await expect(amount).toHaveValue(shown);
    const sign = dialog.locator('.ui-money-input__sign');
    await expect(sign).toHaveText('$');
    const [field, mark] = [(await amount.boundingBox())!, (await sign.boundingBox())!];
    const middle = field.x + field.width / 2;
    if (language === 'fr') expect(mark.x, 'the sign stands at the right end').toBeGreaterThan(middle);
    else expect(mark.x + mark.width, 'the sign stands at the left end').toBeLessThan(middle);
    await page.keyboard.press('Escape');
  }
});

const LOOKS: readonly { language: Language; theme: Theme; width: number }[] = [
  { language: 'fr', theme: 'dark', width: 800 },
  { language: 'en', theme: 'light', width: 1280 },
];

test.describe(() => {
  test.describe.configure({ mode: 'parallel' });
  for (const { language, theme, width } of LOOKS) {
    test(`the touched screens in ${language === 'fr' ? 'French' : 'English'} ${theme} at ${width} px`, async ({ page }) => {
      test.setTimeout(150_000);
      await page.setViewportSize({ width, height: 1400 });
      await startsIn(page, language, theme);
      const shot = async (name: string) => {
        await page.screenshot({ path: test.info().outputPath(`${name}-${language}-${theme}-${width}.png`), fullPage: true });
        await expectNoSeriousAxeViolations(page);
      };
      for (const [path, name] of [
        ['/', 'today'],
        ['/insights/projection', 'projection'],
        ['/insights/year-summary', 'year-summary'],
        ['/wealth/net-worth', 'net-worth'],
        ['/wealth/where-to-put-your-money', 'where'],
        ['/spending/transactions', 'transactions'],
      ] as const) {
        await visit(page, path);
        await shot(name);
      }
      await main(page).getByRole('button', { name: language === 'fr' ? 'Ajouter une dépense' : 'Add expense' }).first().click();
      const amount = page.getByRole('dialog').getByLabel(language === 'fr' ? 'Montant' : 'Amount');
      await amount.fill(language === 'fr' ? '12345,67' : '12345.67');
      await amount.press('Tab');
      await shot('expense-dialog');
    });
  }
});
