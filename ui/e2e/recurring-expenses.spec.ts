import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, seedBudgetGroup } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The expense side of the recurring screen against the real backend: a bill typed in from the
// keyboard, the refusal beside its field, the switch that pauses it, and the screen in both
// languages and themes.

const app = useSpecApp({
  seed: async (started) => {
    await seedBudgetGroup(started, 'Housing', { Rent: 150_000, Utilities: 20_000 });
  },
});

const main = (page: Page) => page.locator('#surface-main');

test('a bill typed in from the keyboard, refused beside its field, then paused', async ({ page }) => {
  await page.goto(`${app.origin}/spending/recurring`);
  await expect(page.getByRole('heading', { name: 'Nothing recurring yet' })).toBeVisible();

  await main(page).getByRole('button', { name: 'Add recurring expense' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Add recurring expense' });
  await expect(dialog.getByLabel('Merchant')).toBeFocused();
  await page.keyboard.type('Landlord');
  await page.keyboard.press('Tab');
  await page.keyboard.type('1450');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('32');
  await page.keyboard.press('Enter');
  await expect(dialog.getByText('Day must be between 1 and 31')).toBeVisible();
  await expect(dialog.getByText('Choose a category.')).toBeVisible();

  await page.keyboard.press('Control+a');
  await page.keyboard.type('1');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  // Type-ahead only works once the list is open with its options loaded.
  await expect(page.getByRole('option', { name: 'Rent', exact: true })).toBeVisible();
  await page.keyboard.type('Rent');
  await page.keyboard.press('Enter');
  await expect(dialog.getByLabel('Category')).toContainText('Rent');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();

  const row = page.getByRole('row', { name: 'Open Landlord' });
  await expect(row).toContainText('Expense');
  await expect(row).toContainText('Rent');
  await expect(row).toContainText('Day 1 of each month');
  await expect(row).toContainText('$1,450.00');
  await expect(page.locator('.recurring__committed')).toContainText('$1,450.00');

  // Escape leaves the edit form without a change.
  await row.click();
  const edit = page.getByRole('dialog', { name: 'Edit recurring expense' });
  await edit.getByLabel('Merchant').fill('Somebody else');
  await page.keyboard.press('Escape');
  await expect(edit).toBeHidden();
  await expect(row).toBeVisible();

  await row.getByRole('switch').click();
  await expect(page.locator('.recurring__committed')).toContainText('$0.00');
  const { value } = await call(app, 'get_recurring_templates');
  expect(value).toMatchObject([{ merchant: 'Landlord', amount_cents: 145_000, day_of_month: 1, is_active: false }]);

  await page.reload();
  await expect(page.getByRole('row', { name: 'Open Landlord' }).getByRole('switch')).not.toBeChecked();
});

testInEveryLook('the recurring screen', 60_000, async (page, language, theme) => {
  const made = await call(app, 'create_recurring_template', {
    merchant: 'Landlord',
    amount_cents: 145_000,
    budget_category_id: 1,
    day_of_month: 1,
  });
  expect(made.ok, JSON.stringify(made.value)).toBe(true);
  await page.goto(`${app.origin}/spending/recurring`);
  await expect(page.locator('table')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`recurring-expenses-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);
  await page.locator('table tbody tr').first().click();
  await expect(page.getByRole('dialog')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`recurring-expense-form-${language}-${theme}.png`) });
  await expectNoSeriousAxeViolations(page);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toBeHidden();
});
