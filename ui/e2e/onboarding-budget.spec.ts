import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// A fresh profile from the first page to a budget in use, against the real backend: the set-up
// with an account, an income source and the starter budget with an edited target, then an expense
// typed from the keyboard that shows in the list, in its category's spent figure and in the account
// balance, the budget edited in place, a recurring expense applied to the month, and the set-up and
// budget screens in both languages and themes.

test.describe.configure({ mode: 'serial' });

const app = useSpecApp({ onboarded: false });

const body = (page: Page) => page.locator('.onboarding__body');

async function categoryId(name: string): Promise<number> {
  const { value } = await call(app, 'get_all_budget_categories');
  return (value as { id: number; name: string }[]).find((c) => c.name === name)!.id;
}

test('a fresh profile goes through the set-up and starts from the starter budget', async ({ page }) => {
  test.setTimeout(90_000);
  await page.goto(`${app.origin}/`);
  await expect(page).toHaveURL(/\/onboarding$/);
  await expect(page.locator('#surface-heading')).toHaveText('Welcome to Tavio');
  await expect(page.getByText('Step 1 of 5')).toBeVisible();

  // Accounts: the form refuses an empty name beside its field, then adds the account.
  await body(page).getByRole('button', { name: 'Add account' }).click();
  await expect(body(page).getByText('Give the account a name.')).toBeVisible();
  await body(page).getByLabel('Name').fill('Everyday chequing');
  await body(page).getByLabel('Institution').fill('Coast Bank');
  await body(page).getByLabel('Balance').fill('1000');
  await body(page).getByLabel('Balance').press('Enter');
  await expect(body(page).getByRole('listitem')).toContainText('Everyday chequing');
  await expect(body(page).getByRole('listitem')).toContainText('$1,000.00');
  await expect(body(page).getByLabel('Name')).toHaveValue('');

  // Income: a source through the income screen's own form.
  await page.getByRole('button', { name: 'Next' }).click();
  await expect(body(page).getByRole('heading', { name: 'Your income' })).toBeVisible();
  await body(page).getByRole('button', { name: 'Add source' }).click();
  await page.getByRole('dialog').getByLabel('Name').fill('Northwind payroll');
  await page.getByRole('dialog').getByLabel('Name').press('Enter');
  await expect(body(page).getByRole('listitem')).toContainText('Northwind payroll');

  // Assets and import are skipped.
  await page.getByRole('button', { name: 'Next' }).click();
  await expect(body(page).getByText('No assets yet. This step is optional.')).toBeVisible();
  await page.getByRole('button', { name: 'Skip for now' }).click();
  await expect(body(page).getByRole('link', { name: 'Go to the import page' })).toBeVisible();
  await page.getByRole('button', { name: 'Next' }).click();

  // The starter budget, with one target changed.
  await expect(body(page).getByRole('heading', { name: 'Canadian starter budget' })).toBeVisible();
  const groceries = body(page).getByLabel('Monthly target for Groceries');
  await expect(groceries).toHaveValue('600.00');
  await groceries.fill('700');
  await body(page).getByRole('button', { name: 'Use this budget' }).click();
  await expect(page).toHaveURL(`${app.origin}/`);
  await expect(page.locator('#surface-heading')).toHaveText('Today');

  expect((await call(app, 'check_onboarding_status')).value).toEqual({
    needs_onboarding: false,
    setup_incomplete: false,
  });
  const { value } = await call(app, 'get_all_budget_categories');
  const categories = value as { name: string; target_cents: number }[];
  expect(categories).toHaveLength(12);
  expect(categories.find((c) => c.name === 'Groceries')!.target_cents).toBe(70_000);
  expect(categories.find((c) => c.name === 'Rent / Mortgage')!.target_cents).toBe(180_000);
});

test('an expense from the keyboard shows in the list, the spent figure and the balance', async ({ page }) => {
  await page.goto(`${app.origin}/spending/transactions?period=2025-03`);
  // The month's list has answered: a button focused while the screen still loads can be replaced
  // by the loaded screen's, and the Enter then goes nowhere.
  await expect(page.getByRole('heading', { name: 'No expenses this month' })).toBeVisible();
  const add = page.getByRole('button', { name: 'Add expense' }).first();
  await add.focus();
  await expect(add).toBeFocused();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Add expense' });
  await expect(dialog.getByLabel('Merchant')).toBeFocused();
  await page.keyboard.type('Corner market');
  await page.keyboard.press('Tab');
  await page.keyboard.type('45.10');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  // Type-ahead only works once the list is open with its options loaded.
  await expect(page.getByRole('option', { name: 'Groceries', exact: true })).toBeVisible();
  await page.keyboard.type('Groceries');
  await page.keyboard.press('Enter');
  // A closing list hands the focus back to its field a moment later: a Tab sent before that
  // starts from elsewhere and the next Enter opens nothing.
  const category = dialog.getByRole('combobox', { name: /^Category/ });
  await expect(category).toBeFocused();
  await expect(category).toHaveText('Groceries');
  await page.keyboard.press('Tab');
  const account = dialog.getByRole('combobox', { name: 'Account (optional)' });
  await expect(account).toBeFocused();
  await page.keyboard.press('Enter');
  // Type-ahead only works once the list is open with its options loaded.
  await expect(page.getByRole('option', { name: 'Everyday chequing', exact: true })).toBeVisible();
  // The list opens on "None"; the account is the next option (type-ahead restarts after a pause, which a busy machine makes).
  await page.keyboard.press('ArrowDown');
  await expect(page.getByRole('option', { name: 'Everyday chequing', exact: true })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(account).toBeFocused();
  await expect(account).toHaveText('Everyday chequing');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();
  await expect(page.getByRole('row', { name: 'Open expense “Corner market”' })).toContainText('$45.10');
  await expect(page.getByText('Everyday chequing: $1,000.00 → $954.90')).toBeVisible();

  await page.getByRole('link', { name: 'Budget' }).click();
  const row = page.getByRole('row', { name: 'Groceries' });
  await expect(row).toContainText('$45.10');
  await expect(row).toContainText('$654.90 left');
  const { value } = await call(app, 'get_accounts');
  expect((value as { balance_cents: number }[])[0]!.balance_cents).toBe(95_490);
});

test('the budget edited in place, and a recurring expense applied to the month', async ({ page }) => {
  test.setTimeout(60_000);
  await page.goto(`${app.origin}/spending/budget?period=2025-03`);
  const groceries = page.getByRole('row', { name: 'Groceries' });

  // A target typed in place: Enter saves, Escape leaves the next edit unsaved.
  await groceries.getByRole('button', { name: 'Monthly target: Groceries' }).click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('650');
  await page.keyboard.press('Enter');
  await expect(groceries).toContainText('$604.90 left');
  await groceries.getByRole('button', { name: 'Monthly target: Groceries' }).click();
  await page.keyboard.type('9');
  await page.keyboard.press('Escape');
  await expect(groceries).toContainText('$650.00');

  // A new category in a group, then moved up.
  const living = page.getByRole('region', { name: 'Living' });
  await living.getByRole('button', { name: 'Add category' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add category' });
  await dialog.getByLabel('Category name').fill('Pets');
  await dialog.getByLabel('Category name').press('Enter');
  await expect(dialog.getByText('Target must be greater than $0')).toBeVisible();
  await dialog.getByLabel('Monthly target').fill('80');
  await dialog.getByLabel('Monthly target').press('Enter');
  await expect(dialog).toBeHidden();
  const pets = page.getByRole('row', { name: 'Pets' });
  await expect(pets).toContainText('$80.00 left');
  await pets.getByRole('button', { name: 'Move Pets up' }).click();
  await expect(living.getByRole('row').nth(4)).toHaveAccessibleName('Pets');

  // A recurring expense applied to the month on view, once.
  await call(app, 'create_recurring_template', {
    merchant: 'Vet plan',
    amount_cents: 2_500,
    budget_category_id: await categoryId('Pets'),
    day_of_month: 12,
  });
  await page.getByRole('button', { name: 'Apply recurring expenses' }).click();
  await expect(page.getByText('1 recurring expense recorded')).toBeVisible();
  await expect(pets).toContainText('$55.00 left');
  await page.getByRole('button', { name: 'Apply recurring expenses' }).click();
  await expect(page.getByText('Everything due this month is already recorded.')).toBeVisible();

  // A category with a recurring expense cannot go; the backend says why.
  await pets.getByRole('button', { name: 'Delete category: Pets' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete category' }).click();
  await expect(page.getByText(/Cannot delete category used by a recurring expense/)).toBeVisible();
  await expect(pets).toBeVisible();
  // The refusal is the backend's answer (HTTP 400), which the browser also logs.
  app.allowProblems((p) => p.includes('status of 400'));
});

testInEveryLook(
  'the set-up and the budget',
  90_000,
  async (page, language, theme) => {
    await page.goto(`${app.origin}/spending/budget?period=2025-03`);
    await expect(page.locator('table').first()).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`budget-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
    await page.locator('.page-header__actions button').last().click();
    await expect(page.getByRole('dialog')).toBeVisible();
    await expectNoSeriousAxeViolations(page);
    await page.keyboard.press('Escape');

    await page.goto(`${app.origin}/onboarding`);
    await expect(page.locator('.onboarding__body')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`onboarding-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
    await page.locator('.onboarding__step').last().click();
    await expect(page.locator('.onboarding__starter')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`onboarding-budget-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
  },
  { inOrder: true },
);
