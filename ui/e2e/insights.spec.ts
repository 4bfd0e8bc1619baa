import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { failedRequest, testInEveryLook, useSpecApp } from './support/spec';

// The spending-trends and year-summary screens against the real backend: their empty states on a
// fresh profile, then a profile with months of spending whose figures are checked against the
// commands' own answers, the window and cost-group choices, the sorting, a failed read, hidden
// amounts, and both screens in both languages and themes with the accessibility check.

// A refused read shows in the console as a failed resource; the screens say so themselves.
const app = useSpecApp({ ignore: failedRequest });

const main = (page: Page) => page.locator('#surface-main');

function monthKey(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}`;
}
/** The month `back` months before the current one, "YYYY-MM". */
function monthsAgo(back: number): string {
  const now = new Date();
  return monthKey(new Date(now.getFullYear(), now.getMonth() - back, 1));
}
const money = (cents: number) =>
  new Intl.NumberFormat('en-CA', { style: 'currency', currency: 'CAD', currencyDisplay: 'narrowSymbol' }).format(cents / 100);

async function ok<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { ok: done, value } = await call(app, cmd, args);
  if (!done) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  return value as T;
}

const lastYear = new Date().getFullYear() - 1;

async function seed() {
  const home = await ok<{ id: number }>('create_budget_group', { name: 'Home' });
  const category = async (name: string, target_cents: number) =>
    (await ok<{ id: number }>('create_budget_category', { group_id: home.id, name, target_cents })).id;
  const groceries = await category('Groceries', 40_000);
  const rent = await category('Rent', 150_000);
  const hydro = await category('Hydro bill', 10_000);
  const dining = await category('Dining out', 5_000);
  const expense = (budget_category_id: number, amount_cents: number, date: string) =>
    ok('create_expense', { merchant: 'Shop', amount_cents, budget_category_id, date, account_id: null });
  for (const back of [1, 2]) {
    const m = monthsAgo(back);
    await expense(groceries, 42_000, `${m}-10`);
    await expense(rent, 150_000, `${m}-01`);
    await expense(hydro, 9_000, `${m}-12`);
    await expense(dining, 12_500, `${m}-15`);
  }
  await expense(groceries, 8_000, `${monthsAgo(0)}-01`);
  // Last year: nine categories, so the share table gathers the two smallest into one row.
  for (const [i, name] of ['Travel', 'Gifts', 'Books', 'Garden', 'Pets', 'Music', 'Sports', 'Tools', 'Games'].entries()) {
    await expense(await category(name, 100), (10 - i) * 10_000, `${lastYear}-0${(i % 5) + 1}-20`);
  }
  const source = await ok<{ id: number }>('create_income_source', { name: 'Payroll', income_type: 'employment' });
  await ok('create_income_entry', { source_id: source.id, amount_cents: 600_000, date: `${lastYear}-03-15`, account_id: null });
}

test('a fresh profile shows what to do next on both screens', async ({ page }) => {
  await page.goto(`${app.origin}/insights/trends`);
  await expect(main(page).getByRole('heading', { name: 'No spending to chart yet' })).toBeVisible();
  await expect(main(page).getByRole('link', { name: 'Import a statement' })).toHaveAttribute('href', /\/import$/);

  await page.goto(`${app.origin}/insights/year-summary`);
  await expect(main(page).getByRole('heading', { name: 'Nothing recorded for this year' })).toBeVisible();
  await expect(main(page).getByText('No spending recorded yet this year.')).toBeVisible();
});

test('the trends screen shows the commands’ figures and the chosen window and group', async ({ page }) => {
  test.setTimeout(60_000);
  await seed();
  const trends = await ok<{
    totals: { month: string; total_cents: number }[];
    category_compare: {
      category_name: string;
      avg_cents: number;
      delta_pct: number | null;
      status: 'under' | 'on_track' | 'over' | 'no_target';
    }[];
  }>('get_spending_trends', { months: 6 });
  const completed = trends.totals.filter((row) => row.month < monthsAgo(0));
  const average = Math.round(completed.reduce((a, r) => a + r.total_cents, 0) / completed.length);

  await page.goto(`${app.origin}/insights/trends`);
  const chart = main(page).locator('.insights-chart');
  await expect(chart).toContainText('Average Monthly Spend');
  await expect(chart.locator('.insights-chart__figure')).toHaveText(money(average));
  await expect(chart).toContainText("isn't finished, so it isn't counted.");
  const chartTable = page.getByRole('table', { name: 'What you spent each month' });
  await expect(chartTable.getByRole('row')).toHaveCount(trends.totals.length + 1);

  const table = page.getByRole('table', { name: 'Average Spend by Category' });
  for (const row of trends.category_compare) {
    await expect(table.getByRole('row', { name: new RegExp(`^${row.category_name}`) })).toContainText(money(row.avg_cents));
  }
  const groceries = trends.category_compare.find((r) => r.category_name === 'Groceries')!;
  await expect(table.getByRole('row', { name: /^Groceries/ })).toContainText(`${groceries.delta_pct! > 0 ? '+' : ''}${groceries.delta_pct}%`);
  const statusLabel = { under: 'Under', on_track: 'On track', over: 'Over', no_target: 'No target' } as const;
  for (const row of trends.category_compare) {
    await expect(table.getByRole('row', { name: new RegExp(`^${row.category_name}`) })).toContainText(statusLabel[row.status]);
  }
  // Largest average first; the name column sorts A to Z, then Z to A.
  await expect(table.locator('tbody tr').first()).toContainText('Rent');
  await table.getByRole('button', { name: 'Category' }).click();
  await expect(table.locator('tbody tr').first()).toContainText('Dining out');
  await table.getByRole('button', { name: 'Category' }).click();
  await expect(table.locator('tbody tr').first()).toContainText('Rent');

  // Bills only: rent and hydro, with the note that names how the split is made.
  await main(page).getByRole('button', { name: "Bills you can't easily change" }).click();
  await expect(table.locator('tbody tr')).toHaveCount(2);
  await expect(main(page).getByText('Tavio sorts these by category name')).toBeVisible();

  // Three months: the subtitle follows.
  await main(page).getByRole('button', { name: '3M' }).click();
  await expect(main(page).getByText(/^Spending from [A-Z][a-z]+ \d{4} through today, divided by 3 months$/)).toBeVisible();
});

test('the year summary shows the year’s figures, months and category shares', async ({ page }) => {
  const year = await ok<{
    total_spent_cents: number;
    total_income_cents: number;
    cash_flow_net_cents: number;
    all_categories: { category_name: string; spent_cents: number }[];
  }>('get_yearly_summary', { year: lastYear });
  const remainder = year.all_categories.slice(7).reduce((a, c) => a + c.spent_cents, 0);
  await page.goto(`${app.origin}/insights/year-summary`);
  await main(page).getByRole('combobox', { name: 'Year' }).click();
  await page.getByRole('option', { name: String(lastYear) }).click();
  const figures = main(page).locator('.insights-figures');
  await expect(figures).toContainText(`Spent${money(year.total_spent_cents)}`);
  await expect(figures).toContainText(`Income${money(year.total_income_cents)}`);
  await expect(figures).toContainText(`+${money(year.cash_flow_net_cents)}`);
  await expect(figures).toContainText('Update account balances to track year-over-year gain.');
  await expect(main(page).locator('.insights-chart')).toContainText('Average Monthly Spend');

  const shares = page.getByRole('table', { name: 'Spending by Category' });
  await expect(shares.locator('tbody tr')).toHaveCount(8);
  await expect(shares.locator('tbody tr').first()).toContainText(year.all_categories[0]!.category_name);
  await expect(shares.getByRole('row', { name: /^Everything else/ })).toContainText(money(remainder));
  await expect(main(page).getByText('Everything else groups the remaining smaller categories')).toBeVisible();
});

test('a failed read is an error, not an empty screen; hidden amounts mask the chart', async ({ page }) => {
  await page.route('**/api/invoke/get_spending_trends', (route) =>
    route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ type: 'database', message: 'disk I/O error' }) }),
  );
  await page.goto(`${app.origin}/insights/trends`);
  await expect(main(page).getByRole('alert')).toContainText('Something went wrong', { timeout: 20_000 });
  await expect(main(page).getByText('No spending to chart yet')).toHaveCount(0);
  await page.unroute('**/api/invoke/get_spending_trends');
  await main(page).getByRole('button', { name: 'Try again' }).click();
  await expect(main(page).locator('.insights-chart')).toBeVisible();

  await page.evaluate(() => localStorage.setItem('values-hidden', 'true'));
  await page.reload();
  await expect(main(page).locator('.ui-bar-chart__tick').first()).toHaveText('•••');
  await expect(main(page).locator('.insights-chart__figure')).toContainText('Amount hidden');
});

testInEveryLook('both insights screens', 90_000, async (page, language, theme) => {
  await seed();
  await page.addInitScript(() => localStorage.setItem('values-hidden', 'false'));
  // Tall enough that the whole screen shows without scrolling the main surface.
  await page.setViewportSize({ width: 1280, height: 1500 });
  await page.goto(`${app.origin}/insights/trends`);
  await expect(main(page).locator('.insights-chart')).toBeVisible();
  await page.locator('.ui-bar-chart__slot').last().hover();
  await page.screenshot({ path: test.info().outputPath(`trends-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);

  await page.goto(`${app.origin}/insights/year-summary`);
  await expect(main(page).locator('.insights-figures')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`year-summary-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);
});
