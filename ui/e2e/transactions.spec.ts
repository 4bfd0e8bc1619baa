import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, seedAccount, seedBudgetGroup } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The transactions screen against the real backend: an expense typed in from the keyboard alone,
// seen in the list and in the account balance, edited with Enter, searched, deleted, and the
// screen in both languages and themes.

const app = useSpecApp({
  seed: async (started) => {
    await seedBudgetGroup(started, 'Living', { Groceries: 60_000, Dining: 20_000 });
    await seedAccount(started, { name: 'Everyday chequing', institution: 'Coast Bank', balance_cents: 100_000 });
  },
});

async function balance(): Promise<number> {
  const { value } = await call(app, 'get_accounts');
  return (value as { balance_cents: number }[])[0]!.balance_cents;
}

const table = (page: Page) => page.getByRole('table', { name: 'Expenses for March 2025' });

test('an expense typed from the keyboard alone, edited, searched and deleted', async ({ page }) => {
  test.setTimeout(90_000);
  await page.goto(`${app.origin}/spending/transactions?period=2025-03`);
  await expect(page.getByRole('heading', { name: 'No expenses this month' })).toBeVisible();

  // Keyboard only: the add button, then every field from the merchant to the save.
  await page.getByRole('button', { name: 'Add expense' }).first().focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Add expense' });
  await expect(dialog.getByLabel('Merchant')).toBeFocused();
  await page.keyboard.type('Corner market');
  await page.keyboard.press('Tab');
  await page.keyboard.type('45.10');
  await page.keyboard.press('Tab'); // the date keeps its default, the first of March
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  // Type-ahead only works once the list is open with its options loaded.
  await expect(page.getByRole('option', { name: 'Groceries', exact: true })).toBeVisible();
  await page.keyboard.type('Groc');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  // Type-ahead only works once the list is open with its options loaded.
  await expect(page.getByRole('option', { name: 'Everyday chequing', exact: true })).toBeVisible();
  // The list opens on "None"; the account is the next option (type-ahead restarts after a pause, which a busy machine makes).
  await page.keyboard.press('ArrowDown');
  await expect(page.getByRole('option', { name: 'Everyday chequing', exact: true })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog.getByLabel('Account (optional)')).toContainText('Everyday chequing');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await expect(dialog.getByLabel('Amount')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();

  // The balance effect is said, and the list and the account follow.
  await expect(page.getByText('Everyday chequing: $1,000.00 → $954.90')).toBeVisible();
  const row = table(page).getByRole('row', { name: 'Open expense “Corner market”' });
  await expect(row).toContainText('Groceries');
  await expect(row).toContainText('Everyday chequing');
  await expect(row).toContainText('$45.10');
  expect(await balance()).toBe(95_490);

  // Edit: a new amount saved with Enter; Escape leaves a second edit unsaved.
  await row.click();
  const edit = page.getByRole('dialog', { name: 'Edit expense' });
  await edit.getByLabel('Amount').fill('50');
  await edit.getByLabel('Amount').press('Enter');
  await expect(edit).toBeHidden();
  await expect(row).toContainText('$50.00');
  expect(await balance()).toBe(95_000);
  await row.click();
  await edit.getByLabel('Merchant').fill('Not saved');
  await page.keyboard.press('Escape');
  await expect(edit).toBeHidden();
  await expect(row).toBeVisible();

  // A refusal from the backend lands beside its field.
  await page.getByRole('button', { name: 'Add expense' }).first().click();
  await dialog.getByLabel('Merchant').fill('Too much');
  await dialog.getByLabel('Amount').fill('1000000000000');
  await dialog.getByLabel('Category').click();
  await page.getByRole('option', { name: 'Dining', exact: true }).click();
  await dialog.getByLabel('Amount').press('Enter');
  await expect(dialog.getByRole('alert')).toBeVisible();
  await page.keyboard.press('Escape');

  // A second expense, then the search keeps only what matches.
  await call(app, 'create_expense', {
    merchant: 'Pizzeria',
    amount_cents: 3_000,
    budget_category_id: 2,
    date: '2025-03-05',
    account_id: null,
  });
  await page.reload();
  await expect(table(page).getByRole('row')).toHaveCount(4);
  await page.getByRole('searchbox', { name: 'Search merchants' }).fill('corner');
  await expect(table(page).getByRole('row')).toHaveCount(3);
  await expect(table(page)).toContainText('1 expense');
  await page.getByRole('searchbox', { name: 'Search merchants' }).fill('dining');
  await expect(table(page).getByRole('row', { name: 'Open expense “Pizzeria”' })).toBeVisible();
  await page.getByRole('button', { name: 'Clear filters' }).click();

  // Deleting puts the balance back.
  await table(page).getByRole('button', { name: 'Delete expense: Corner market' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  // The confirmation stays open until the delete is done, and hides the table from the queries meanwhile.
  await expect(page.getByRole('alertdialog')).toBeHidden();
  await expect(table(page).getByRole('row', { name: 'Open expense “Corner market”' })).toHaveCount(0);
  expect(await balance()).toBe(100_000);
});

testInEveryLook('the transactions screen', 90_000, async (page, language, theme) => {
  // An expense in the month, so the list has a row to select.
  const made = await call(app, 'create_expense', {
    merchant: 'Pizzeria',
    amount_cents: 3_000,
    budget_category_id: 2,
    date: '2025-03-05',
    account_id: null,
  });
  expect(made.ok, JSON.stringify(made.value)).toBe(true);
  await page.goto(`${app.origin}/spending/transactions?period=2025-03`);
  await expect(page.locator('table')).toBeVisible();
  await page.getByRole('checkbox').nth(1).click();
  await page.screenshot({ path: test.info().outputPath(`transactions-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);
  await page.locator('.page-header__actions button').last().click();
  await expect(page.getByRole('dialog')).toBeVisible();
  // An amount is typed and shown the language's way.
  const amount = page.getByRole('dialog').getByLabel(language === 'fr' ? 'Montant' : 'Amount');
  await amount.fill(language === 'fr' ? '1 234,5' : '1,234.5');
  await amount.blur();
  await expect(amount).toHaveValue(language === 'fr' ? '1\u202f234,50' : '1,234.50');
  await page.screenshot({ path: test.info().outputPath(`transactions-form-${language}-${theme}.png`) });
  await expectNoSeriousAxeViolations(page);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toBeHidden();
});

test('keyboard entry: the calendar by keys, and the focus back on "Add expense" after a save and a delete', async ({ page }) => {
  test.setTimeout(90_000);
  await page.goto(`${app.origin}/spending/transactions?period=2025-04`);
  await expect(page.getByRole('heading', { name: 'No expenses this month' })).toBeVisible();
  const add = page.getByRole('button', { name: 'Add expense' }).first();
  const dialog = page.getByRole('dialog', { name: 'Add expense' });

  await add.focus();
  await page.keyboard.press('Enter');
  await expect(dialog.getByLabel('Merchant')).toBeFocused();
  await page.keyboard.type('Bakery');
  await page.keyboard.press('Tab');
  await page.keyboard.type('12.40');
  await page.keyboard.press('Tab');
  const date = dialog.getByRole('combobox', { name: 'Date' });
  await expect(date).toBeFocused();
  await expect(date).toHaveValue('Apr 1, 2025');
  // Down opens the calendar on the date; arrows move the day, Page Down and Up the month, Enter picks.
  await page.keyboard.press('ArrowDown');
  await expect(page.getByRole('button', { name: 'Tuesday, April 1, 2025' })).toBeFocused();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('PageDown');
  await expect(page.getByRole('button', { name: 'Friday, May 9, 2025' })).toBeFocused();
  await page.keyboard.press('PageUp');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('grid')).toBeHidden();
  await expect(date).toBeFocused();
  await expect(date).toHaveValue('Apr 9, 2025');
  // Escape closes the calendar alone; a date typed in the field is read.
  await page.keyboard.press('ArrowDown');
  await expect(page.getByRole('grid')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('grid')).toBeHidden();
  await expect(dialog).toBeVisible();
  await expect(date).toBeFocused();
  await page.keyboard.press('ControlOrMeta+A');
  await page.keyboard.type('2025-04-15');
  await page.keyboard.press('Tab');
  await expect(date).toHaveValue('Apr 15, 2025');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('option', { name: 'Groceries', exact: true })).toBeVisible();
  await page.keyboard.type('Groc');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await expect(dialog.getByLabel('Amount')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();

  // The empty state's button gave way to the list: the focus is on the screen's own "Add expense",
  // and one Enter opens the form again.
  const april = page.getByRole('table', { name: 'Expenses for April 2025' });
  await expect(april.getByRole('row', { name: 'Open expense “Bakery”' })).toContainText('Apr 15');
  await expect(add).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog.getByLabel('Merchant')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(add).toBeFocused();

  // After a delete asked from a row, the focus goes to the next row's control, not to the page.
  await call(app, 'create_expense', {
    merchant: 'Cafe',
    amount_cents: 450,
    budget_category_id: 1,
    date: '2025-04-20',
    account_id: null,
  });
  await page.reload();
  await april.getByRole('button', { name: 'Delete expense: Bakery' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).press('Enter');
  await expect(april.getByRole('row', { name: 'Open expense “Bakery”' })).toHaveCount(0);
  await expect(page.locator('body')).not.toBeFocused();
  const focusedRow = page.locator(':focus').locator('xpath=ancestor-or-self::tr');
  await expect(focusedRow).toHaveAccessibleName('Open expense “Cafe”');
});

test('an amount typed the other way, or too long, is read exactly or refused, never saved unseen', async ({ page }) => {
  test.setTimeout(60_000);
  await page.goto(`${app.origin}/spending/transactions?period=2025-06`);
  await page.getByRole('button', { name: 'Add expense' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Add expense' });
  await dialog.getByLabel('Merchant').fill('Hardware store');
  await dialog.getByLabel('Category').click();
  await page.getByRole('option', { name: 'Dining', exact: true }).click();
  const amount = dialog.getByLabel('Amount');
  // As a keyboard user replaces what the field holds.
  const retype = async (text: string) => {
    await amount.focus();
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.insertText(text);
  };

  // Written the French way, it can only be one amount: read as such, and shown.
  await amount.fill('1 234,56');
  await amount.blur();
  await expect(amount).toHaveValue('1,234.56');

  // A comma before three decimals reads two ways in French style: refused beside the field.
  await retype('1 234,567');
  await expect(dialog.getByText('This could be read two ways: write the cents after a dot, for example 1234.56.')).toBeVisible();
  await expect(amount).toHaveAttribute('aria-invalid', 'true');

  // Pasted, an amount over twelve digits stays as pasted with its reason; Enter saves nothing.
  await retype('1234567890123');
  await expect(dialog.getByText('Twelve digits at most before the cents.')).toBeVisible();
  await amount.press('Enter');
  await amount.blur();
  await expect(amount).toHaveValue('1234567890123');
  await dialog.getByRole('button', { name: 'Save expense' }).click();
  await expect(dialog).toBeVisible();
  await expect(amount).toBeFocused();
  const { value } = await call(app, 'get_expenses', { year: 2025, month: 6 });
  expect(value).toEqual([]);

  // Mended, it saves what it shows.
  await retype('987.65');
  await amount.press('Enter');
  await expect(dialog).toBeHidden();
  await expect(page.getByRole('row', { name: 'Open expense “Hardware store”' })).toContainText('$987.65');
});
