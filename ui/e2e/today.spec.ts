import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { failedRequest, testInEveryLook, useSpecApp } from './support/spec';

// The Today dashboard against the real backend: a fresh profile shows each card's next step and
// the setup prompt (dismissed for good with "Not now"); a profile with accounts, months of
// spending and income shows the figures the commands answer; both languages and themes pass the
// accessibility check.

// A refused read shows in the console as a failed resource; the screens say so themselves.
const app = useSpecApp({ ignore: failedRequest });

const main = (page: Page) => page.locator('#surface-main');
const card = (page: Page, title: string | RegExp) => main(page).locator('.today-card').filter({ has: page.getByRole('heading', { name: title }) });

function monthsAgo(back: number): { key: string; year: number; month: number } {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - back, 1);
  const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
  return { key, year: d.getFullYear(), month: d.getMonth() + 1 };
}
const money = (cents: number) =>
  new Intl.NumberFormat('en', { style: 'currency', currency: 'CAD', currencyDisplay: 'narrowSymbol' }).format(cents / 100);

async function ok<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { ok: done, value } = await call(app, cmd, args);
  if (!done) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  return value as T;
}

test('a fresh profile: every card says what to do next, and the setup prompt can be put off', async ({ page }) => {
  await page.goto(`${app.origin}/`);
  const prompt = main(page).getByText('Your setup isn’t finished').or(main(page).getByText("Your setup isn't finished"));
  await expect(prompt).toBeVisible();
  await expect(main(page).getByRole('link', { name: 'Finish setup' })).toHaveAttribute('href', /\/onboarding/);
  await expect(card(page, 'Left in budget')).toContainText("You don't have a budget yet.");
  await expect(card(page, 'Cash flow')).toContainText('No income recorded this month.');
  await expect(card(page, 'Net worth')).toContainText('Add an account or an asset to see your net worth.');
  await expect(card(page, 'Spending breakdown')).toContainText('No expenses recorded yet.');
  await expect(card(page, 'Come back in a couple of months')).toContainText('Import a statement');
  await expect(card(page, /Year to Date/)).toContainText('No spending recorded yet this year.');
  const projects = main(page).locator('.today-projects');
  await expect(projects).toContainText('No savings projects yet');
  await expect(projects.getByRole('link', { name: 'Add project' })).toHaveAttribute('href', /\/wealth\/projects/);

  await main(page).getByRole('button', { name: 'Not now' }).click();
  await expect(prompt).toBeHidden();
  await page.reload();
  await expect(card(page, 'Cash flow')).toBeVisible();
  await expect(prompt).toBeHidden();
});

test('the month’s figures, the next step and the year so far follow the commands', async ({ page }) => {
  test.setTimeout(60_000);
  const chequing = await ok<{ id: number }>('create_account', {
    name: 'Everyday', institution: 'Coast Bank', account_type: 'chequing', currency: 'CAD',
  });
  await ok('update_account_balance', { id: chequing.id, balance_cents: 2_000_000 });
  const home = await ok<{ id: number }>('create_budget_group', { name: 'Home' });
  const fun = await ok<{ id: number }>('create_budget_group', { name: 'Fun' });
  const groceries = (await ok<{ id: number }>('create_budget_category', { group_id: home.id, name: 'Groceries', target_cents: 50_000 })).id;
  const dining = (await ok<{ id: number }>('create_budget_category', { group_id: fun.id, name: 'Dining out', target_cents: 10_000 })).id;
  const source = await ok<{ id: number }>('create_income_source', { name: 'Payroll', income_type: 'employment' });
  for (const back of [1, 2, 3]) {
    const m = monthsAgo(back).key;
    await ok('create_expense', { merchant: 'Market', amount_cents: 45_000, budget_category_id: groceries, date: `${m}-05`, account_id: null });
    await ok('create_income_entry', { source_id: source.id, amount_cents: 300_000, date: `${m}-15`, account_id: null });
  }
  const now = monthsAgo(0);
  await ok('create_expense', { merchant: 'Bistro', amount_cents: 12_500, budget_category_id: dining, date: `${now.key}-01`, account_id: null });
  await ok('create_expense', { merchant: 'Market', amount_cents: 20_000, budget_category_id: groceries, date: `${now.key}-01`, account_id: null });
  await ok('create_income_entry', { source_id: source.id, amount_cents: 250_000, date: `${now.key}-01`, account_id: null });
  const trip = await ok<{ id: number }>('create_project', { name: 'Trip', target_cents: 400_000, target_date: null, priority: null, icon: null, color: null });
  await ok('create_project_contribution', { project_id: trip.id, account_id: chequing.id, amount_cents: 100_000, date: `${now.key}-01` });

  const summary = await ok<{ remaining_cents: number; total_spent_cents: number }>('get_budget_summary', { year: now.year, month: now.month });
  const income = await ok<{ total_cents: number }>('get_income_total', { year: now.year, month: now.month });
  const worth = await ok<{ total_cents: number; cash_cents: number }>('get_current_net_worth');
  const health = await ok<{ waterfall: { action_line_key: string } }>('get_financial_health_summary');
  const ytd = await ok<{ total_spent_cents: number; top_categories: { category_name: string }[] }>('get_yearly_summary', { year: now.year });

  await page.goto(`${app.origin}/`);
  await expect(card(page, 'Left in budget').locator('.today-figure')).toHaveText(money(summary.remaining_cents));
  await expect(card(page, 'Left in budget').getByRole('progressbar', { name: 'Budget spent this month' })).toBeVisible();
  await expect(card(page, 'Cash flow')).toContainText(`Money in${money(income.total_cents)}`);
  await expect(card(page, 'Cash flow')).toContainText(`Money out${money(summary.total_spent_cents)}`);
  await expect(card(page, 'Net worth').locator('.today-figure')).toHaveText(money(worth.total_cents));
  await expect(card(page, 'Net worth')).toContainText(`Cash${money(worth.cash_cents)}`);
  const top = card(page, 'Top categories');
  await expect(top.getByRole('listitem', { name: `Dining out: over by ${money(2_500)}` })).toBeVisible();
  await expect(top.getByRole('listitem', { name: `Groceries: ${money(30_000)} left` })).toBeVisible();
  await expect(card(page, 'Spending breakdown')).toContainText('Last expense: Market');

  const actions: Record<string, string> = {
    build_emergency_fund: 'Build your emergency fund',
    pay_debt: 'Pay down high-interest debt',
    contribute_registered: 'Contribute to registered accounts',
    invest_surplus: 'Invest your surplus',
  };
  const projects = main(page).locator('.today-projects');
  await expect(projects).toContainText(`${money(100_000)} of ${money(400_000)}`);
  await expect(projects).toContainText('25% saved');
  await expect(projects.getByRole('progressbar', { name: 'Progress toward Savings projects' })).toBeVisible();

  const next = card(page, 'Suggested next step');
  await expect(next.locator('.today-health__action')).toHaveText(actions[health.waterfall.action_line_key]!);
  await expect(next.getByRole('link', { name: 'See the plan' })).toHaveAttribute('href', /\/wealth\/where-to-put-your-money/);
  await next.getByText('Not financial advice').click();
  await expect(next).toContainText("This isn't financial advice.");

  const year = card(page, `${now.year} Year to Date`);
  await expect(year).toContainText(`Spent${money(ytd.total_spent_cents)}`);
  await expect(year).toContainText(ytd.top_categories[0]!.category_name);
  await year.locator('.ui-card__title').click();
  await expect(page).toHaveURL(/\/insights\/year-summary/);

  // A month with nothing in it, chosen with the navigator's address.
  await page.goto(`${app.origin}/?period=2001-01`);
  await expect(card(page, 'Top categories')).toContainText('No expenses this month.');
  await expect(card(page, '2001 Year to Date')).toContainText('No spending recorded yet this year.');
});

test('a card whose read fails says so instead of "nothing yet", and tries again', async ({ page }) => {
  for (const cmd of ['get_financial_health_summary', 'get_yearly_summary']) {
    await page.route(`**/api/invoke/${cmd}`, (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ type: 'database', message: 'disk I/O error' }) }),
    );
  }
  await page.goto(`${app.origin}/`);
  const next = card(page, 'Suggested next step');
  await expect(next.getByRole('alert')).toContainText('Something went wrong', { timeout: 20_000 });
  await expect(main(page).getByText('Come back in a couple of months')).toHaveCount(0);
  const year = card(page, /Year to Date/);
  await expect(year.getByRole('alert')).toContainText('Something went wrong', { timeout: 20_000 });
  await expect(year).not.toContainText('No spending recorded yet this year.');

  await page.unrouteAll();
  await next.getByRole('button', { name: 'Try again' }).click();
  await expect(next.locator('.today-health__action')).toBeVisible();
});

test('hidden amounts are masked on every card', async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem('values-hidden', 'true'));
  await page.goto(`${app.origin}/`);
  await expect(card(page, 'Net worth').locator('.today-figure')).toContainText('Amount hidden');
  await expect(card(page, 'Suggested next step')).not.toContainText('$');
  await expect(card(page, 'Cash flow')).not.toContainText(/\$\d/);
});

// On what the tests above left behind.
testInEveryLook(
  'the Today screen',
  60_000,
  async (page, language, theme) => {
    await page.addInitScript(() => localStorage.setItem('values-hidden', 'false'));
    await page.setViewportSize({ width: 1280, height: 1500 });
    await page.goto(`${app.origin}/`);
    await expect(main(page).locator('.today-figure').first()).toBeVisible();
    await expect(main(page).locator('.ui-skeleton')).toHaveCount(0);
    await page.screenshot({ path: test.info().outputPath(`today-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
  },
  { inOrder: true },
);
