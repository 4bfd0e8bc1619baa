import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, signedOut } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The planning screens against the real backend on a fixture household: three finished months
// of income and spending, a TFSA and a chequing account. Retirement: the age typed in brings the
// matrix, a pension changes the headline; projection: the horizon changes the figure; where to
// put your money: the ladder and the emergency-fund target editor. Each in both languages and
// themes, with the axe check.

/** "YYYY-MM-15" of the month `back` months before the current UTC month. */
function completedMonth(back: number): string {
  const now = new Date();
  const d = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - back, 15));
  return d.toISOString().slice(0, 10);
}

async function ok(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const { ok, value } = await call(app, cmd, args);
  if (!ok) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  return value;
}

const app = useSpecApp({ seed: household });

async function household() {
  const tfsa = (await ok('create_account', { name: 'TFSA', institution: 'Coast Bank', account_type: 'tfsa', currency: 'CAD' })) as { id: number };
  await ok('update_account_balance', { id: tfsa.id, balance_cents: 10_000_000 });
  const chequing = (await ok('create_account', {
    name: 'Everyday chequing',
    institution: 'Coast Bank',
    account_type: 'chequing',
    currency: 'CAD',
  })) as { id: number };
  await ok('update_account_balance', { id: chequing.id, balance_cents: 1_200_000 });
  const group = (await ok('create_budget_group', { name: 'Fun' })) as { id: number };
  const category = (await ok('create_budget_category', { group_id: group.id, name: 'Dining out', target_cents: 50_000 })) as { id: number };
  const source = (await ok('create_income_source', { name: 'Payroll', income_type: 'employment' })) as { id: number };
  for (const back of [1, 2, 3]) {
    await ok('create_expense', {
      merchant: 'Bistro',
      amount_cents: 400_000,
      budget_category_id: category.id,
      date: completedMonth(back),
      account_id: null,
    });
    await ok('create_income_entry', { source_id: source.id, amount_cents: 550_000, date: completedMonth(back), account_id: null });
  }
}

test.beforeEach(async ({ page }) => {
  await signedOut(page);
});

const main = (page: Page) => page.locator('#surface-main');

test('retirement: the age typed in shows the matrix, and a pension changes it', async ({ page }) => {
  await page.goto(`${app.origin}/insights/retirement`);
  await expect(main(page).getByRole('heading', { name: 'Tavio needs your age' })).toBeVisible();

  // Out of range: refused beside the field; Escape puts the field back.
  const age = page.getByLabel('Your age');
  await age.fill('17');
  await age.press('Enter');
  await expect(page.getByText('Enter a whole number from 18 to 100')).toBeVisible();
  await age.press('Escape');
  await expect(age).toHaveValue('');
  await expect(page.getByText('Enter a whole number from 18 to 100')).toBeHidden();

  await age.fill('40');
  await age.press('Enter');
  const headline = page.getByTestId('retirement-headline');
  await expect(headline).toBeVisible();
  expect((await call(app, 'get_retirement_age_override')).value).toBe(40);
  // Spending $4,000 and saving $1,500 a month, no pension, no tax: enough at 25 years.
  await expect(headline).toHaveText(
    'Spending $4,000.00 a month and saving $1,500.00 a month, you could retire in 25 years, at 65.',
  );
  const matrix = page.getByRole('table');
  await expect(matrix.getByRole('columnheader', { name: /At 70/ })).toBeVisible();

  // An employer pension paying from 60 brings retirement closer.
  const pension = page.getByLabel('Employer pension (yearly)');
  await pension.fill('30000');
  await pension.press('Enter');
  await expect.poll(async () => (await call(app, 'get_retirement_employer_pension_cents')).value).toBe(3_000_000);
  await expect(headline).toContainText('in 25 years, at 65'); // it starts at 65 unless told otherwise
  const startAge = page.getByLabel('Employer pension starts at');
  await startAge.fill('60');
  await startAge.press('Enter');
  await expect(headline).toHaveText(
    'Spending $4,000.00 a month and saving $1,500.00 a month, you could retire in 20 years, at 60.',
  );
  expect((await call(app, 'get_retirement_employer_pension_start_age')).value).toBe(60);

  // Kept after a reload; the zoom changes the columns.
  await page.reload();
  await expect(page.getByLabel('Employer pension (yearly)')).toHaveValue('30,000.00');
  await page.getByRole('button', { name: 'Next 6 years' }).click();
  await expect(page.getByRole('table').getByRole('columnheader', { name: /At 46/ })).toBeVisible();
  await expect(headline).toContainText('takes more than 6 years');

  // The tax rate: a whole percent saved, an emptied field outside Canada returns to it.
  const tax = page.getByLabel('Tax rate in retirement');
  await tax.fill('25');
  await tax.press('Enter');
  await expect.poll(async () => (await call(app, 'get_retirement_pension_tax_rate_percent')).value).toBe(25);
  await tax.fill('');
  await tax.press('Enter');
  await expect(tax).toHaveValue('25');
});

test('projection: the horizon changes the projected net worth', async ({ page }) => {
  await page.goto(`${app.origin}/insights/projection`);
  const figure = main(page).locator('.ui-stat').first();
  await expect(figure).toContainText('Projected net worth');
  const fiveYears = await figure.locator('.ui-stat__value').innerText();
  await page.getByRole('button', { name: '10Y' }).click();
  await expect(figure.locator('.ui-stat__value')).not.toHaveText(fiveYears);
  await expect(main(page)).toContainText('Over 3 months');
  await expect(page.getByRole('table', { name: 'Projected net worth by month' }).locator('tbody tr')).toHaveCount(121);
});

test('where to put your money: the ladder and the target editor', async ({ page }) => {
  await page.goto(`${app.origin}/wealth/where-to-put-your-money`);
  await expect(main(page).getByText("You're here")).toBeVisible();
  await main(page).getByRole('button', { name: 'Why this first?' }).click();
  await expect(main(page)).toContainText('You have 3.0 months of expenses saved; your target is 6 months.');
  await expect(page.getByTestId('tfsa-panel')).toHaveCount(0); // signed out: no room to show

  const open = () => page.getByRole('button', { name: 'Emergency fund target in months: 6 months' }).click();
  await open();
  const field = page.getByLabel('Emergency fund target in months');
  await field.fill('25');
  await field.press('Enter');
  await expect(page.getByText('Enter a whole number between 1 and 24')).toBeVisible();
  await field.press('Escape');
  await expect(page.getByRole('button', { name: 'Emergency fund target in months: 6 months' })).toBeFocused();

  await open();
  await field.fill('12');
  await field.press('Enter');
  await expect(page.getByText('Emergency fund target updated')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Emergency fund target in months: 12 months' })).toBeVisible();
  const detail = (await call(app, 'get_financial_health_detail')).value as { emergency_fund: { target_months: number } };
  expect(detail.emergency_fund.target_months).toBe(12);
});

// Three page loads with an axe run each; a busy machine takes its time.
testInEveryLook('the planning screens', 120_000, async (page, language, theme) => {
  await ok('set_retirement_age_override', { years: 40 });
  // Tall enough for each screen to show whole.
  await page.setViewportSize({ width: 1280, height: 1600 });
  for (const [address, name, ready] of [
    ['/insights/retirement', 'retirement', '.retirement-matrix'],
    ['/insights/projection', 'projection', '.projection-chart'],
    ['/wealth/where-to-put-your-money', 'where', '.where-ladder'],
  ] as const) {
    await page.goto(app.origin + address);
    await expect(page.locator(ready)).toBeVisible();
    // Wide content scrolls inside its card; the page never grows sideways.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(1280);
    expect(await page.evaluate(() => document.documentElement.scrollHeight)).toBe(1600);
    await page.screenshot({ path: test.info().outputPath(`${name}-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
  }
});
