import { expect, test, type Locator, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, must, seedBudgetGroup } from './support/backend';
import { startsIn, useSpecApp } from './support/spec';

// A date the field refuses is never saved, against the real backend: the garage's three service
// forms (a service logged from its task, another service, a history entry edited) and the
// statement review, each looked at in French dark at 800 px and English light at 1280 px.

/** Typed key by key over what the field holds, as a user would after selecting it all. */
async function typeOver(field: Locator, text: string) {
  await field.focus();
  await field.press('ControlOrMeta+a');
  await field.pressSequentially(text);
}

let categoryId = 0;
const app = useSpecApp({
  seed: async (running) => {
    categoryId = (await seedBudgetGroup(running, 'Living', { Groceries: 60_000 })).Groceries!;
  },
});

const main = (page: Page) => page.locator('#surface-main');
const toast = (page: Page, text: string) => page.locator('[data-sonner-toast]').filter({ hasText: text });

async function seedCar(): Promise<{ id: number; oilTask: number }> {
  const car = await must<{ id: number }>(app, 'create_vehicle', {
    odometer_km: 20_000,
    make: 'Subaru',
    model: 'Outback',
    year: 2019,
    use_default_template: true,
    custom_tasks: null,
  });
  const detail = await must<{ tasks: { id: number; task_type_key: string }[] }>(app, 'get_vehicle', { id: car.id });
  return { id: car.id, oilTask: detail.tasks.find((t) => t.task_type_key === 'engine_oil_filter')!.id };
}

async function history(vehicleId: number) {
  return (await call(app, 'get_service_history', { vehicle_id: vehicleId })).value as { service_date: string; notes: string | null }[];
}

test('English: a refused service date logs nothing, from the task or as another service', async ({ page }) => {
  test.setTimeout(120_000);
  const car = await seedCar();
  await page.setViewportSize({ width: 1280, height: 800 });
  await startsIn(page, 'en', 'light');
  await page.goto(`${app.origin}/car/garage?vehicle=${car.id}`);

  const oil = main(page).getByRole('listitem').filter({ hasText: 'Oil and filter change' }).first();
  await oil.getByRole('button', { name: 'Log service: Oil and filter change' }).click();
  const date = oil.getByRole('combobox', { name: /^Service date/ });
  for (const typed of ['Janxyz', '5/1/2026', 'Sept 31, 2026']) {
    await typeOver(date, typed);
    await date.press('Enter');
    await expect(oil.getByText('Type the date as 2026-01-05 or Jan 5, 2026.')).toBeVisible();
    await expect(date).toHaveValue(typed);
    await expect(date).toBeFocused();
  }
  // Save from its button stops there too.
  await oil.getByRole('button', { name: 'Save' }).click();
  await expect(date).toBeFocused();
  await expect(toast(page, 'Service logged')).toHaveCount(0);
  expect(await history(car.id)).toEqual([]);
  await page.screenshot({ path: test.info().outputPath('garage-log-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);

  // Mended, it is logged on the day typed.
  await typeOver(date, 'Dec 1, 2026');
  await date.press('Enter');
  await expect(toast(page, 'Service logged')).toBeVisible();
  expect((await history(car.id)).map((h) => h.service_date)).toEqual(['2026-12-01']);

  await main(page).getByRole('button', { name: '+ Log additional service' }).first().click();
  const panel = page.getByRole('dialog', { name: 'Log additional service' });
  await panel.getByLabel('Service name').fill('Wiper blades');
  const other = panel.getByRole('combobox', { name: /^Service date/ });
  await typeOver(other, 'Janxyz');
  await other.press('Enter');
  await expect(panel.getByText('Type the date as 2026-01-05 or Jan 5, 2026.')).toBeVisible();
  await expect(other).toBeFocused();
  await expect(panel).toBeVisible();
  expect(await history(car.id)).toHaveLength(1);
  await page.screenshot({ path: test.info().outputPath('garage-other-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);
});

test('French: a history entry edited to a refused date keeps its date and stays open', async ({ page }) => {
  test.setTimeout(120_000);
  const car = await seedCar();
  await must(app, 'log_maintenance_service', { input: { task_id: car.oilTask, service_date: '2026-03-02', odometer_km: 20_500, notes: null } });
  await page.setViewportSize({ width: 800, height: 800 });
  await startsIn(page, 'fr', 'dark');
  await page.goto(`${app.origin}/car/garage?vehicle=${car.id}`);
  await main(page).getByRole('tab', { name: 'Historique' }).click();
  await main(page).getByRole('button', { name: /^Modifier Vidange d’huile et filtre du / }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Modifier l’entretien' });
  const date = dialog.getByRole('combobox', { name: /^Date de l’entretien/ });
  await expect(date).toHaveValue('2 mars 2026');

  for (const typed of ['Janxyz', '5/1/2026', '31 sept. 2026']) {
    await typeOver(date, typed);
    await date.press('Enter');
    await expect(dialog.getByText('Tapez la date sous la forme 2026-01-05 ou 5 janv. 2026.')).toBeVisible();
    await expect(date).toBeFocused();
  }
  await expect(dialog).toBeVisible();
  await expect(toast(page, 'Entretien mis à jour')).toHaveCount(0);
  expect((await history(car.id)).map((h) => h.service_date)).toEqual(['2026-03-02']);
  await page.screenshot({ path: test.info().outputPath('garage-edit-refused-fr-dark-800.png') });
  await expectNoSeriousAxeViolations(page);

  await typeOver(date, '5 déc. 2026');
  await date.press('Enter');
  await expect(dialog).toBeHidden();
  await expect(toast(page, 'Entretien mis à jour')).toBeVisible();
  expect((await history(car.id)).map((h) => h.service_date)).toEqual(['2026-12-05']);
});

test('the statement review reads dates written either way and imports nothing while one is refused', async ({ page }) => {
  test.setTimeout(120_000);
  const row = (merchant: string, date: string) => ({
    merchant,
    amount_cents: 1_250,
    date,
    suggested_category_id: categoryId,
    confidence: 0.95,
    propose_category: null,
  });
  const draft = {
    transactions: [row('Corner Market', '2026-12-02'), row('Bakery', '2026-12-03')],
    unreadable: [],
    duplicateIndices: [],
    fieldOverrides: {},
    deselected: [],
    manualEntries: [],
    savedAt: new Date().toISOString(),
    version: 1,
  };
  const looks = [
    { language: 'fr', theme: 'dark', width: 800, resume: 'Reprendre la révision', read: '5 déc. 2026', shows: '5 déc. 2026', import: 'Importer 2 transactions', says: 'Tapez la date sous la forme 2026-01-05 ou 5 janv. 2026.' },
    { language: 'en', theme: 'light', width: 1280, resume: 'Resume review', read: '5 déc. 2026', shows: 'Dec 5, 2026', import: 'Import 2 transactions', says: 'Type the date as 2026-01-05 or Jan 5, 2026.' },
  ] as const;
  // Every load of the page starts from the same saved review.
  await page.addInitScript((text) => localStorage.setItem('tavio:import-draft.v1', text), JSON.stringify(draft));
  for (const look of looks) {
    await page.setViewportSize({ width: look.width, height: 800 });
    await startsIn(page, look.language, look.theme);
    await page.goto(`${app.origin}/import`);
    await page.getByRole('button', { name: look.resume }).click();

    const market = main(page).getByRole('combobox', { name: /^Date: Corner Market/ });
    // Typed key by key: the accent comes in as an input method's text, which puts the caret back
    // at the start of a field with no room left for its text.
    await typeOver(market, look.read);
    await market.press('Tab');
    await expect(market).toHaveValue(look.shows);
    const bakery = main(page).getByRole('combobox', { name: /^Date: Bakery/ });
    await typeOver(bakery, 'Janxyz');
    await bakery.press('Tab');
    await main(page).getByRole('button', { name: look.import }).click();
    await expect(bakery).toBeFocused();
    await expect(main(page).getByText(look.says)).toBeVisible();
    expect((await call(app, 'get_expenses', { year: 2026, month: 12 })).value).toEqual([]);
    await page.screenshot({ path: test.info().outputPath(`review-refused-${look.language}-${look.theme}-${look.width}.png`) });
    await expectNoSeriousAxeViolations(page);
  }

  // Mended (in English now), both rows go in on the days typed.
  const bakery = main(page).getByRole('combobox', { name: /^Date: Bakery/ });
  await typeOver(bakery, 'Dec 6, 2026');
  await bakery.press('Tab');
  await main(page).getByRole('button', { name: 'Import 2 transactions' }).click();
  await expect(page.getByRole('heading', { name: 'Import complete' })).toBeVisible();
  const expenses = (await call(app, 'get_expenses', { year: 2026, month: 12 })).value as { merchant: string; date: string }[];
  expect(expenses.map((e) => [e.merchant, e.date]).sort()).toEqual([
    ['Bakery', '2026-12-06'],
    ['Corner Market', '2026-12-05'],
  ]);
});
