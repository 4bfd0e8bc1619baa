import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { startsIn, useSpecApp } from './support/spec';

// The set-up's forms left by the rail, against the real backend: what was typed on the accounts
// and assets steps (a refused amount with its reason) is there on return, and Next then saves it.
// French dark at 800 px, English light at 1280 px.

test.describe.configure({ mode: 'serial' });

const app = useSpecApp({ onboarded: false });

const body = (page: Page) => page.locator('.onboarding__body');
const rail = (page: Page, name: string) => page.locator('aside.rail').getByRole('link', { name, exact: true });

test('French: the account typed is kept through a visit to Settings, then saved by Next', async ({ page }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 800, height: 800 });
  await startsIn(page, 'fr', 'dark');
  await page.goto(`${app.origin}/onboarding`);
  await expect(body(page).getByRole('heading', { name: 'Vos comptes' })).toBeVisible();
  await body(page).getByLabel('Nom').fill('REER collectif');
  await body(page).getByLabel('Institution').fill('Caisse du quartier');
  await body(page).getByLabel('Solde').pressSequentially('8 000');

  await rail(page, 'Paramètres').click();
  await expect(page).toHaveURL(/\/settings/);
  await rail(page, 'Finances').click();
  await expect(body(page).getByRole('heading', { name: 'Vos comptes' })).toBeVisible();
  await expect(body(page).getByLabel('Nom')).toHaveValue('REER collectif');
  await expect(body(page).getByLabel('Institution')).toHaveValue('Caisse du quartier');
  await expect(body(page).getByLabel('Solde')).toHaveValue(/^8\s000,00$/);
  expect((await call(app, 'get_accounts')).value).toEqual([]);
  // The rail folds back once neither the pointer nor the focus is on it.
  await page.mouse.move(600, 400);
  await body(page).getByLabel('Nom').focus();
  await page.screenshot({ path: test.info().outputPath('onboarding-kept-fr-dark-800.png') });
  await expectNoSeriousAxeViolations(page);

  await page.getByRole('button', { name: 'Suivant', exact: true }).click();
  await expect(body(page).getByRole('heading', { name: 'Vos revenus' })).toBeVisible();
  expect((await call(app, 'get_accounts')).value).toMatchObject([
    { name: 'REER collectif', institution: 'Caisse du quartier', balance_cents: 800_000 },
  ]);
  // Saved, the form is empty on the way back.
  await page.getByRole('button', { name: 'Retour', exact: true }).click();
  await expect(body(page).getByLabel('Nom')).toHaveValue('');
});

test('English: a refused value typed on the assets step comes back with its reason', async ({ page }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 800 });
  await startsIn(page, 'en', 'light');
  await page.goto(`${app.origin}/onboarding`);
  await page.getByRole('button', { name: 'Assets' }).click();
  await expect(body(page).getByRole('heading', { name: 'What you own' })).toBeVisible();
  await body(page).getByLabel('Name').fill('Cottage');
  const value = body(page).getByLabel('Estimated value');
  await value.pressSequentially('8,000.559');

  await rail(page, 'Settings').click();
  await expect(page).toHaveURL(/\/settings/);
  await rail(page, 'Finance').click();
  await expect(body(page).getByRole('heading', { name: 'What you own' })).toBeVisible();
  await expect(body(page).getByLabel('Name')).toHaveValue('Cottage');
  await expect(value).toHaveValue('8,000.559');
  await expect(body(page).getByText('Two digits at most after the decimal point.')).toBeVisible();
  await page.screenshot({ path: test.info().outputPath('onboarding-kept-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);

  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect(value).toBeFocused();
  expect((await call(app, 'get_assets')).value).toEqual([]);
  await value.fill('8,000.55');
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect(body(page).getByRole('heading', { name: 'Import a statement' })).toBeVisible();
  expect((await call(app, 'get_assets')).value).toMatchObject([{ name: 'Cottage', value_cents: 800_055 }]);
});
