import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, seedAccount, seedBudgetGroup } from './support/backend';
import { useSpecApp } from './support/spec';

// Keyboard and screen-reader roads that redraw what the user just pressed: the date calendar
// open over a dialog, a budget category moved to either end of its group, and the service form
// under a garage row saved or left. The focus always lands on a control, never on the page.

const app = useSpecApp({
  seed: async (started) => {
    await seedBudgetGroup(started, 'Living', { Groceries: 60_000, Dining: 20_000, Transit: 10_000 });
    await seedAccount(started, { name: 'Everyday chequing', institution: 'Coast Bank', balance_cents: 100_000 });
  },
});

const main = (page: Page) => page.locator('#surface-main');
const focusedName = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return active && active !== document.body ? (active.getAttribute('aria-label') ?? active.textContent ?? '').trim() : 'the page';
  });

test('the date calendar, open over a dialog, is named and named by its field', async ({ page }) => {
  await page.goto(`${app.origin}/spending/transactions?period=2025-03`);
  await main(page).getByRole('button', { name: 'Add expense' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Add expense' });
  const date = dialog.getByRole('combobox', { name: 'Date' });
  await date.focus();
  await page.keyboard.press('ArrowDown');
  const calendar = page.getByRole('dialog', { name: 'Calendar' });
  await expect(calendar.getByRole('grid')).toBeVisible();
  const controlled = await date.getAttribute('aria-controls');
  expect(controlled).toBeTruthy();
  await expect(page.locator(`[id="${controlled}"]`)).toHaveAttribute('role', 'dialog');
  await expectNoSeriousAxeViolations(page);
  await page.keyboard.press('Escape');
  await expect(calendar).toBeHidden();
  await expect(date).not.toHaveAttribute('aria-controls');
});

test('a category moved to either end of its group keeps the focus on its other arrow', async ({ page }) => {
  await page.goto(`${app.origin}/spending/budget`);
  const names = main(page).locator('tbody tr td:first-child');
  await expect(names).toHaveText([/Groceries/, /Dining/, /Transit/]);

  const cases: [string, 'down' | 'up', RegExp[], string][] = [
    // Moved within the group: the pressed arrow keeps the focus.
    ['Groceries', 'down', [/Dining/, /Groceries/, /Transit/], 'Move Groceries down'],
    // Moved to the last place: its down arrow is disabled, so the up arrow takes the focus.
    ['Groceries', 'down', [/Dining/, /Transit/, /Groceries/], 'Move Groceries up'],
    // And to the first place: the down arrow.
    ['Transit', 'up', [/Transit/, /Dining/, /Groceries/], 'Move Transit down'],
  ];
  for (const [name, way, order, focused] of cases) {
    const pressed = main(page).getByRole('button', { name: `Move ${name} ${way}` });
    await pressed.focus();
    await page.keyboard.press('Enter');
    await expect(names).toHaveText(order);
    await expect.poll(() => focusedName(page)).toBe(focused);
  }
  // From there the keyboard goes on.
  await page.keyboard.press('Enter');
  await expect(names).toHaveText([/Dining/, /Transit/, /Groceries/]);
});

test('the service form under a garage row gives the focus back to its "Log service" on save and on Escape', async ({ page }) => {
  const created = await call(app, 'create_vehicle', {
    odometer_km: 20_000,
    make: 'Mazda',
    model: '3',
    year: 2015,
    use_default_template: true,
    custom_tasks: null,
  });
  const id = (created.value as { id: number }).id;
  await page.goto(`${app.origin}/car/garage?vehicle=${id}`);
  const oil = main(page).getByRole('listitem').filter({ hasText: 'Oil and filter change' }).first();
  const log = oil.getByRole('button', { name: 'Log service: Oil and filter change' });

  await log.click();
  await oil.getByLabel('Odometer at service').press('Escape');
  await expect(oil.getByLabel('Odometer at service')).toBeHidden();
  await expect(log).toBeFocused();

  await log.click();
  await oil.getByLabel('Odometer at service').fill('20500');
  await oil.getByLabel('Odometer at service').press('Enter');
  await expect(page.getByText('Odometer updated to 20,500 km based on service log')).toBeVisible();
  await expect(oil.getByText('8,000 km to go')).toBeVisible();
  await expect.poll(() => focusedName(page)).toBe('Log service: Oil and filter change');
});
