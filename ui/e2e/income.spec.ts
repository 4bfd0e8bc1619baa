import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The income screen and the income side of the recurring screen against the real backend:
// a source and an entry typed in, the month's figure and the account balance that follow,
// a recurring income with its row, badge and monthly figure, and both screens in both
// languages and themes.

const app = useSpecApp();

async function balance(name: string): Promise<number> {
  const { value } = await call(app, 'get_accounts');
  const account = (value as { name: string; balance_cents: number }[]).find((a) => a.name === name);
  return account?.balance_cents ?? Number.NaN;
}

const main = (page: Page) => page.locator('#surface-main');

test('a source and an entry typed in move the month total and the account balance', async ({ page }) => {
  test.setTimeout(90_000);
  const created = await call(app, 'create_account', {
    name: 'Everyday chequing',
    institution: 'Coast Bank',
    account_type: 'chequing',
    currency: 'CAD',
  });
  expect(created.ok).toBe(true);

  await page.goto(`${app.origin}/spending/income?period=2025-03`);
  await expect(page.getByRole('heading', { name: 'No income sources yet' })).toBeVisible();

  // A source, typed in and saved with Enter.
  await main(page).getByRole('button', { name: 'Add a source' }).click();
  const sourceDialog = page.getByRole('dialog', { name: 'Add income source' });
  await sourceDialog.getByRole('button', { name: 'Save source' }).click();
  await expect(sourceDialog.getByText('Give the source a name.')).toBeVisible();
  await sourceDialog.getByLabel('Name').fill('  Northwind payroll ');
  await sourceDialog.getByLabel('Name').press('Enter');
  await expect(sourceDialog).toBeHidden();
  const sources = page.getByRole('table', { name: 'Income sources' });
  await expect(sources.getByRole('row', { name: 'Open Northwind payroll' })).toContainText('Nothing recorded yet');
  await expect(sources).toContainText('Employment');

  // Escape leaves the entry form without saving anything.
  await page.getByRole('button', { name: 'Add income', exact: true }).click();
  let entryDialog = page.getByRole('dialog', { name: 'Add income' });
  await entryDialog.getByLabel('Amount').fill('10');
  await page.keyboard.press('Escape');
  await expect(entryDialog).toBeHidden();
  expect((await call(app, 'get_income_entries', { source_id: null })).value).toEqual([]);

  // An entry of $2,500.00 into the account; the empty amount is refused beside its field first.
  await page.getByRole('button', { name: 'Add income', exact: true }).click();
  entryDialog = page.getByRole('dialog', { name: 'Add income' });
  await entryDialog.getByRole('button', { name: 'Save income' }).click();
  await expect(entryDialog.getByText('Amount must be greater than $0')).toBeVisible();
  await entryDialog.getByLabel('Amount').fill('2500');
  await entryDialog.getByLabel('Account (optional)').click();
  await page.getByRole('option', { name: 'Everyday chequing' }).click();
  await entryDialog.getByLabel('Amount').press('Enter');
  await expect(entryDialog).toBeHidden();

  await expect(page.locator('.income__summary')).toContainText('$2,500.00');
  const entries = page.getByRole('table', { name: 'Income entries for March 2025' });
  await expect(entries.getByRole('row', { name: 'Open entry for Northwind payroll' })).toContainText('Everyday chequing');
  await expect(entries).toContainText('1 entry');
  await expect(sources).toContainText('Last recorded March 2025');
  await expect(sources).toContainText('$2,500.00');
  expect(await balance('Everyday chequing')).toBe(250_000);

  // Kept after a reload.
  await page.reload();
  await expect(entries.getByRole('row', { name: 'Open entry for Northwind payroll' })).toContainText('$2,500.00');

  // Deleting the entry takes the amount back off the account.
  await entries.getByRole('button', { name: 'Delete entry: Northwind payroll' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await expect(page.getByText('No income recorded this month.')).toBeVisible();
  await expect(page.locator('.income__summary')).toContainText('$0.00');
  expect(await balance('Everyday chequing')).toBe(0);
});

test('a recurring income shows its row, badge and the monthly figure', async ({ page }) => {
  await page.goto(`${app.origin}/spending/recurring`);
  await expect(page.getByRole('heading', { name: 'Nothing recurring yet' })).toBeVisible();

  await main(page).getByRole('button', { name: 'Add recurring income' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Add recurring income' });
  await dialog.getByLabel('Day of the month').fill('40');
  await dialog.getByLabel('Amount').fill('1234.5');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(dialog.getByText('Day must be between 1 and 31')).toBeVisible();
  await dialog.getByLabel('Day of the month').fill('31');
  await dialog.getByLabel('Day of the month').press('Enter');
  await expect(dialog).toBeHidden();

  const row = page.getByRole('row', { name: 'Open Northwind payroll' });
  await expect(row).toContainText('Income');
  await expect(row).toContainText('Day 31 of each month');
  await expect(row).toContainText('$1,234.50');
  await expect(page.locator('.recurring__summary')).toContainText('$1,234.50');
  await expect(page.locator('.recurring__summary')).toContainText('Across 1 income item added automatically');

  // The switch pauses it: the monthly figure drops to nothing.
  await row.getByRole('switch').click();
  await expect(page.locator('.recurring__summary')).toContainText('$0.00');
  const { value } = await call(app, 'get_recurring_income_templates');
  expect(value).toMatchObject([{ source_name: 'Northwind payroll', day_of_month: 31, is_active: false, account_id: null }]);
});

testInEveryLook('the income screens', 90_000, async (page, language, theme) => {
  // A source with an entry into an account, and a recurring income: every part of both screens shows.
  const account = await call(app, 'create_account', {
    name: 'Everyday chequing',
    institution: 'Coast Bank',
    account_type: 'chequing',
    currency: 'CAD',
  });
  const account_id = (account.value as { id: number }).id;
  const source = await call(app, 'create_income_source', { name: 'Northwind payroll', income_type: 'employment' });
  const source_id = (source.value as { id: number }).id;
  for (const made of [
    account,
    source,
    await call(app, 'create_income_entry', { source_id, amount_cents: 180_000, date: '2025-03-14', account_id }),
    await call(app, 'create_recurring_income_template', { source_id, amount_cents: 123_450, day_of_month: 31, account_id }),
  ]) {
    expect(made.ok, JSON.stringify(made.value)).toBe(true);
  }

  for (const [address, name] of [
    ['/spending/income?period=2025-03', 'income'],
    ['/spending/recurring', 'recurring'],
  ] as const) {
    await page.goto(app.origin + address);
    await expect(page.locator('table').first()).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`${name}-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
    // The add form of the screen, as it opens.
    await page.locator('.page-header__actions button').last().click();
    await expect(page.getByRole('dialog')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`${name}-form-${language}-${theme}.png`) });
    await expectNoSeriousAxeViolations(page);
    await page.keyboard.press('Escape');
    await expect(page.getByRole('dialog')).toBeHidden();
  }
});
