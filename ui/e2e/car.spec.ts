import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { startsIn, testInEveryLook, useSpecApp } from './support/spec';

// The car dashboard and the garage against the real backend, with the vehicle catalogue served
// by a fake vPIC on 127.0.0.1: a car added through the make and model pickers, services logged,
// the odometer moved, the dashboard following each task's status, the history edited and
// trimmed, and both screens in both languages and themes with the accessibility check.

let vpic: Server;
const requests: string[] = [];

function results(key: string, names: string[]) {
  return JSON.stringify({
    Count: names.length,
    Message: 'Response returned successfully',
    SearchCriteria: null,
    Results: names.map((name, i) => ({ Make_ID: 440 + i, [key]: name })),
  });
}

test.beforeAll(async () => {
  vpic = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    requests.push(url.pathname);
    let body: string | null = null;
    if (url.pathname === '/api/vehicles/GetMakesForVehicleType/car') body = results('MakeName', ['Subaru', 'Mazda', 'Honda']);
    else if (url.pathname === '/api/vehicles/GetModelsForMakeYear/make/Subaru/modelyear/2019')
      body = results('Model_Name', ['Outback', 'Forester', 'Impreza']);
    else if (url.pathname.startsWith('/api/vehicles/GetModelsForMakeYear/')) body = results('Model_Name', []);
    res.writeHead(body === null ? 404 : 200, { 'Content-Type': 'application/json' });
    res.end(body ?? '{}');
  });
  await new Promise<void>((resolve) => vpic.listen(0, '127.0.0.1', resolve));
});

const app = useSpecApp({
  start: () => ({ env: { TAVIO_TEST_VPIC_URL: `http://127.0.0.1:${(vpic.address() as AddressInfo).port}/api/vehicles` } }),
});

test.afterAll(async () => {
  await new Promise((resolve) => vpic?.close(resolve));
});

const main = (page: Page) => page.locator('#surface-main');
const task = (page: Page, name: string) => main(page).getByRole('listitem').filter({ hasText: name }).first();

test('a car added through the catalogue pickers, services logged and the dashboard following', async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto(`${app.origin}/car`);
  await expect(page.getByRole('heading', { name: 'Stay ahead of car maintenance' })).toBeVisible();
  await main(page).getByRole('button', { name: 'Add your car' }).first().click();

  const dialog = page.getByRole('dialog', { name: 'Add a car' });
  await dialog.getByLabel('Year').fill('2019');
  // The makes come from the fake catalogue once its refresh has landed.
  const make = dialog.getByRole('combobox', { name: 'Make' });
  await make.click();
  await make.fill('sub');
  await expect(page.getByRole('option', { name: 'Subaru' })).toBeVisible({ timeout: 15_000 });
  await expect(page.getByRole('option', { name: 'Mazda' })).toHaveCount(0);
  await page.getByRole('option', { name: 'Subaru' }).click();
  await expect(make).toHaveValue('Subaru');
  const model = dialog.getByRole('combobox', { name: 'Model' });
  await model.click();
  await expect(page.getByRole('listbox', { name: 'Model' }).getByRole('option')).toHaveText(['Forester', 'Impreza', 'Outback']);
  // The keyboard picks too; Escape closes the list, not the form.
  await model.press('ArrowDown');
  await model.press('ArrowDown');
  await model.press('ArrowDown');
  await model.press('Enter');
  await expect(model).toHaveValue('Outback');
  await expect(page.getByRole('listbox')).toBeHidden();
  await model.press('ArrowDown');
  await expect(page.getByRole('listbox', { name: 'Model' })).toBeVisible();
  await model.press('Escape');
  await expect(page.getByRole('listbox')).toBeHidden();
  await expect(dialog).toBeVisible();

  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(dialog.getByText('Odometer is required')).toBeVisible();
  await dialog.getByLabel('Odometer (km)').fill('20000');
  await dialog.getByLabel('Odometer (km)').press('Enter');
  await expect(dialog).toBeHidden();
  expect(requests).toContain('/api/vehicles/GetModelsForMakeYear/make/Subaru/modelyear/2019');

  // The garage opens on the new car with its twelve services.
  await expect(page).toHaveURL(/\/car\/garage\?vehicle=1/);
  await expect(main(page).getByRole('heading', { name: '2019 Subaru Outback' })).toBeVisible();
  await expect(main(page).getByText('12 services on the schedule')).toBeVisible();
  const vehicles = (await call(app, 'get_vehicles')).value as { make: string; model: string; year: number }[];
  expect(vehicles).toMatchObject([{ make: 'Subaru', model: 'Outback', year: 2019, odometer_km: 20000 }]);

  // Log the oil change: Escape leaves the form, an empty odometer is refused beside its field.
  let oil = task(page, 'Oil and filter change');
  await oil.getByRole('button', { name: 'Log service: Oil and filter change' }).click();
  await oil.getByLabel('Odometer at service').fill('');
  await oil.getByLabel('Odometer at service').press('Escape');
  await expect(oil.getByLabel('Odometer at service')).toBeHidden();
  await oil.getByRole('button', { name: 'Log service: Oil and filter change' }).click();
  await oil.getByLabel('Odometer at service').fill('');
  await oil.getByRole('button', { name: 'Save' }).click();
  await expect(oil.getByText('Odometer is required')).toBeVisible();
  await oil.getByLabel('Odometer at service').fill('20500');
  await oil.getByLabel('Notes (optional)').fill('Synthetic 0W-20');
  await oil.getByRole('button', { name: 'Save' }).click();
  await expect(page.getByText('Odometer updated to 20,500 km based on service log')).toBeVisible();
  await expect(oil.getByText('8,000 km to go')).toBeVisible();
  await expect(main(page).getByRole('button', { name: 'Odometer: 20,500 km' })).toBeVisible();

  // Driving on: the odometer set by hand brings the oil change within 500 km.
  await main(page).getByRole('button', { name: 'Odometer: 20,500 km' }).click();
  await main(page).getByLabel('Odometer').fill('28100');
  await main(page).getByLabel('Odometer').press('Enter');
  await expect(main(page).getByRole('button', { name: 'Odometer: 28,100 km' })).toBeVisible();

  // The dashboard now names it.
  await page.getByRole('link', { name: 'Dashboard' }).click();
  const urgent = main(page).getByRole('button', { name: '2019 Subaru Outback: Oil and filter change, Coming up' });
  await expect(urgent).toBeVisible();
  await expect(urgent).toContainText('400 km to go');
  await expect(main(page).getByText('1 service needs attention')).toBeVisible();

  // Logging it again from the garage puts it back on track.
  await urgent.click();
  await expect(page).toHaveURL(/\/car\/garage\?vehicle=1/);
  oil = task(page, 'Oil and filter change');
  await oil.getByRole('button', { name: 'Log service: Oil and filter change' }).click();
  await expect(oil.getByLabel('Odometer at service')).toHaveValue('28100');
  await oil.getByRole('button', { name: 'Save' }).click();
  await expect(main(page).getByText('All services are on track')).toBeVisible();
  await page.getByRole('link', { name: 'Dashboard' }).click();
  await expect(main(page).getByText('Everything is up to date.')).toBeVisible();

  // The history: newest first; an edit of the newest log and the older one deleted.
  await page.goto(`${app.origin}/car/garage?vehicle=1`);
  await main(page).getByRole('tab', { name: 'History' }).click();
  const history = main(page).getByRole('table', { name: 'Service history' });
  await expect(history.getByRole('row')).toHaveCount(3);
  await expect(history.getByRole('row').nth(1)).toContainText('28,100 km');
  await expect(history.getByRole('row').nth(2)).toContainText('Synthetic 0W-20');
  await history.getByRole('button', { name: /^Edit Oil and filter change from/ }).first().click();
  const edit = page.getByRole('dialog', { name: 'Edit service entry' });
  await edit.getByLabel('Notes (optional)').fill('  Dealer visit ');
  await edit.getByLabel('Odometer at service').press('Enter');
  await expect(edit).toBeHidden();
  await expect(history.getByRole('row').nth(1)).toContainText('Dealer visit');
  await history.getByRole('button', { name: /^Delete Oil and filter change from/ }).last().click();
  const confirm = page.getByRole('alertdialog', { name: 'Delete service entry' });
  await expect(confirm).toContainText('The next due date for this service is recounted from your remaining history.');
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await expect(history.getByRole('row')).toHaveCount(2);

  // A service that is not on the schedule, from its panel.
  await main(page).getByRole('button', { name: '+ Log additional service' }).first().click();
  const panel = page.getByRole('dialog', { name: 'Log additional service' });
  await panel.getByRole('button', { name: 'Save' }).click();
  await expect(panel.getByText('Service name is required')).toBeVisible();
  await panel.getByLabel('Service name').fill(' Wiper blades ');
  await panel.getByLabel('Service name').press('Enter');
  await expect(panel).toBeHidden();
  await expect(history.getByRole('row').nth(1)).toContainText('Wiper blades');

  // Kept after a reload.
  await page.reload();
  await main(page).getByRole('tab', { name: 'History' }).click();
  await expect(history.getByRole('row')).toHaveCount(3);
  const logs = (await call(app, 'get_service_history', { vehicle_id: 1 })).value as { notes: string | null }[];
  expect(logs.map((l) => l.notes)).toEqual([null, 'Dealer visit']);
});

// Several screens, each with its accessibility pass: on two cores a look takes up to 90 s.
testInEveryLook('the car screens', 180_000, async (page, language, theme) => {
  const created = await call(app, 'create_vehicle', {
    odometer_km: 90_000,
    make: 'Mazda',
    model: '3',
    year: 2015,
    use_default_template: true,
    custom_tasks: null,
  });
  expect(created.ok).toBe(true);
  const id = (created.value as { id: number }).id;
  // An overdue service and a log, so every part of both screens shows.
  const oil = (await call(app, 'get_vehicle', { id })).value as { tasks: { id: number; task_type_key: string }[] };
  const oilTask = oil.tasks.find((t) => t.task_type_key === 'engine_oil_filter')!;
  expect((await call(app, 'log_maintenance_service', { input: { task_id: oilTask.id, service_date: '2024-01-15', odometer_km: 70_000, notes: 'Dealer' } })).ok).toBe(true);

  await page.goto(`${app.origin}/car`);
  await expect(main(page).locator('.ui-attention').first()).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`car-dashboard-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);

  await page.goto(`${app.origin}/car/garage?vehicle=${id}`);
  await expect(main(page).locator('.car-task').first()).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`car-garage-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);

  // The service form under its row, and the history with its table.
  await main(page).locator('.car-task__actions button').first().click();
  await expect(main(page).locator('.car-task__form')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`car-log-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);
  await page.keyboard.press('Escape');
  await main(page).getByRole('tab').nth(2).click();
  await expect(main(page).locator('table')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`car-history-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);

  // The car form with the make list open.
  await page.locator('.page-header__actions button').last().click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toBeVisible();
  await dialog.getByRole('combobox').first().click();
  await expect(page.getByRole('option').first()).toBeVisible({ timeout: 15_000 });
  await page.screenshot({ path: test.info().outputPath(`car-form-${language}-${theme}.png`) });
  await expectNoSeriousAxeViolations(page);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
});

test('distances are read as each language writes them, and a decimal is refused with its reason', async ({ page }) => {
  test.setTimeout(120_000);
  const vehicles = async () => (await call(app, 'get_vehicles')).value as { id: number; nickname: string; odometer_km: number }[];
  // A car already there, so the dashboard offers to add another.
  expect((await call(app, 'create_vehicle', { odometer_km: 1_000, make: 'Honda', model: 'Fit', year: 2012, use_default_template: true, custom_tasks: null })).ok).toBe(true);
  const before = (await vehicles()).map((v) => v.id);

  // French, dark, 900 px: the add-car form.
  await page.setViewportSize({ width: 900, height: 800 });
  await startsIn(page, 'fr', 'dark');
  await page.goto(`${app.origin}/car`);
  await main(page).getByRole('button', { name: 'Ajouter une voiture' }).click();
  const dialog = page.getByRole('dialog', { name: 'Ajouter une voiture' });
  await dialog.getByLabel('Année').fill('2021');
  const odometer = dialog.getByLabel('Odomètre (km)');
  await odometer.fill('87 450,5');
  await odometer.press('Enter');
  await expect(dialog.getByText('Les kilomètres sont entiers\u00a0: tapez-les sans décimales.')).toBeVisible();
  await expect(odometer).toHaveValue('87 450,5');
  expect((await vehicles()).map((v) => v.id)).toEqual(before);
  await page.screenshot({ path: test.info().outputPath('car-km-refused-fr-dark-900.png') });
  await expectNoSeriousAxeViolations(page);
  await odometer.fill('87 450');
  await odometer.press('Enter');
  await expect(dialog).toBeHidden();
  const added = (await vehicles()).find((v) => !before.includes(v.id))!;
  expect(added.odometer_km).toBe(87_450);

  // English, light, 1280 px: the odometer editor and an interval.
  await page.setViewportSize({ width: 1280, height: 800 });
  await startsIn(page, 'en', 'light');
  await page.goto(`${app.origin}/car/garage?vehicle=${added.id}`);
  await main(page).getByRole('button', { name: 'Odometer: 87,450 km' }).click();
  await main(page).getByLabel('Odometer').fill('87,460.5');
  await main(page).getByLabel('Odometer').press('Enter');
  await expect(main(page).getByText('Kilometres are whole: type them without decimals.')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath('car-km-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);
  await main(page).getByLabel('Odometer').fill('87,460');
  await main(page).getByLabel('Odometer').press('Enter');
  await expect(main(page).getByRole('button', { name: 'Odometer: 87,460 km' })).toBeVisible();

  await main(page).getByRole('tab').nth(1).click();
  await main(page).getByRole('button', { name: /^Edit interval: / }).first().click();
  const interval = page.getByRole('dialog', { name: 'Edit interval' });
  await interval.getByLabel('Every (km)').fill('5,000.5');
  await interval.getByLabel('Every (months)').fill('6.5');
  await interval.getByLabel('Every (km)').press('Enter');
  await expect(interval.getByText('Kilometres are whole: type them without decimals.')).toBeVisible();
  await expect(interval.getByText('Type a whole number of months, for example 6.')).toBeVisible();
  await expect(interval.getByLabel('Every (km)')).toHaveValue('5,000.5');
  await page.screenshot({ path: test.info().outputPath('car-interval-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);
  await interval.getByLabel('Every (km)').fill('5,000');
  await interval.getByLabel('Every (months)').fill('6');
  await interval.getByLabel('Every (km)').press('Enter');
  await expect(interval).toBeHidden();
  const car = (await call(app, 'get_vehicle', { id: added.id })).value as {
    vehicle: { odometer_km: number };
    tasks: { interval_km: number; interval_months: number }[];
  };
  expect(car.vehicle.odometer_km).toBe(87_460);
  expect(car.tasks.some((t) => t.interval_km === 5_000 && t.interval_months === 6)).toBe(true);
});
