import { expect, test, type Locator, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, must, seedAccount, seedBudgetGroup } from './support/backend';
import { startsIn, useSpecApp } from './support/spec';

// A refused amount outside a dialog is never saved and keeps its reason under its field: the
// retirement settings saved as they are left (French, dark, 900 px) and a budget target edited in
// place (English, light, 1280 px), against the real backend.

/** Typed key by key over what the field holds, as a user would after selecting it all. */
async function typeOver(field: Locator, text: string) {
  await field.focus();
  await field.press('ControlOrMeta+a');
  await field.pressSequentially(text);
}

const app = useSpecApp({
  seed: async (running) => {
    await seedBudgetGroup(running, 'Living', { Groceries: 60_000 });
    // Retirement shows its settings once there is money invested and an age.
    await seedAccount(running, { name: 'TFSA', institution: 'Coast Bank', account_type: 'tfsa', balance_cents: 10_000_000 });
    await must(running, 'set_retirement_age_override', { years: 40 });
  },
});

const main = (page: Page) => page.locator('#surface-main');

test('retirement: a refused pension is not saved when the field is left, and Escape brings back the stored one', async ({ page }) => {
  await page.setViewportSize({ width: 900, height: 800 });
  await startsIn(page, 'fr', 'dark');
  await page.goto(`${app.origin}/insights/retirement`);
  const pension = page.getByLabel('Rentes gouvernementales (annuelles)');
  // "12,34" reads on the way; "12,345" does not.
  await typeOver(pension, '12,345');
  await pension.press('Enter');
  await expect(pension).toBeFocused();
  await pension.press('Tab');
  await expect(main(page).getByText('Ce montant peut se lire de deux façons')).toBeVisible();
  await expect(pension).toHaveValue('12,345');
  expect((await call(app, 'get_retirement_pension_cents')).value).toBeNull();
  await main(page).getByText('Ce montant peut se lire de deux façons').scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath('retirement-refused-fr-dark-900.png') });
  await expectNoSeriousAxeViolations(page);

  await pension.focus();
  await pension.press('Escape');
  await expect(main(page).getByText('Ce montant peut se lire de deux façons')).toBeHidden();
  await expect(pension).toBeFocused();
  await pension.press('Tab');
  expect((await call(app, 'get_retirement_pension_cents')).value).toBeNull();

  // Mended, it is saved as typed.
  await pension.fill('12 345,60');
  await pension.press('Enter');
  await expect.poll(async () => (await call(app, 'get_retirement_pension_cents')).value).toBe(1_234_560);
});

test('budget: a refused target edited in place keeps its reason when left, and Escape puts the target back', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await startsIn(page, 'en', 'light');
  await page.goto(`${app.origin}/spending/budget?period=2025-03`);
  const groceries = page.getByRole('row', { name: 'Groceries' });
  await groceries.getByRole('button', { name: 'Monthly target: Groceries' }).click();
  const field = groceries.getByRole('textbox', { name: 'Monthly target: Groceries' });
  await typeOver(field, '12.345');
  await field.press('Enter');
  await expect(field).toBeFocused();
  await field.press('Tab');
  await expect(groceries.getByText('Two digits at most after the decimal point.')).toBeVisible();
  await expect(field).toHaveValue('12.345');
  const targets = async () => ((await call(app, 'get_all_budget_categories')).value as { target_cents: number }[]).map((c) => c.target_cents);
  expect(await targets()).toEqual([60_000]);
  await page.screenshot({ path: test.info().outputPath('budget-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);

  await field.focus();
  await field.press('Escape');
  await expect(groceries.getByRole('button', { name: 'Monthly target: Groceries' })).toHaveText('$600.00');
  expect(await targets()).toEqual([60_000]);
});

test('both screens with a refusal in the other look', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await startsIn(page, 'en', 'light');
  await page.goto(`${app.origin}/insights/retirement`);
  const pension = page.getByLabel('Government pensions (yearly)');
  await typeOver(pension, '12.345');
  await expect(pension).toHaveValue('12.345');
  await pension.press('Tab');
  await main(page).getByText('Two digits at most after the decimal point.').scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath('retirement-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);

  await page.setViewportSize({ width: 900, height: 800 });
  await startsIn(page, 'fr', 'dark');
  await page.goto(`${app.origin}/spending/budget?period=2025-03`);
  const groceries = page.getByRole('row', { name: 'Groceries' });
  await groceries.getByRole('button', { name: /^Cible mensuelle/ }).click();
  const field = groceries.getByRole('textbox', { name: /^Cible mensuelle/ });
  await typeOver(field, '12,345');
  await field.press('Tab');
  await expect(groceries.getByText('Ce montant peut se lire de deux façons')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath('budget-refused-fr-dark-900.png') });
  await expectNoSeriousAxeViolations(page);
});
