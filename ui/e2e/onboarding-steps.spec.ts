import { expect, test, type Locator, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { startsIn, useSpecApp } from './support/spec';

// The set-up keeps what was typed, against the real backend: a refused balance keeps the account
// from being added and keeps its reason under the field, Next saves a filled form, its notice
// stays clear of the step's buttons, and a visit to Settings from the import step comes back to
// that step. Looked at in French dark at 900 px and in English light at 1280 px.

test.describe.configure({ mode: 'serial' });

/** Typed key by key over what the field holds, as a user would after selecting it all. */
async function typeOver(field: Locator, text: string) {
  await field.focus();
  await field.press('ControlOrMeta+a');
  await field.pressSequentially(text);
}

const app = useSpecApp({ onboarded: false });

const body = (page: Page) => page.locator('.onboarding__body');

async function expectApart(a: Locator, b: Locator) {
  const one = (await a.boundingBox())!;
  const two = (await b.boundingBox())!;
  const overlap =
    one.x < two.x + two.width && two.x < one.x + one.width && one.y < two.y + two.height && two.y < one.y + one.height;
  expect(overlap, `${JSON.stringify(one)} overlaps ${JSON.stringify(two)}`).toBe(false);
}

async function accounts(): Promise<{ name: string; balance_cents: number }[]> {
  return (await call(app, 'get_accounts')).value as { name: string; balance_cents: number }[];
}

test('French: a refused balance is never saved, Next saves the account and its notice leaves the buttons clear', async ({ page }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 900, height: 700 });
  await startsIn(page, 'fr', 'dark');
  await page.goto(`${app.origin}/onboarding`);
  await expect(body(page).getByRole('heading', { name: 'Vos comptes' })).toBeVisible();

  await body(page).getByLabel('Nom').fill('Compte courant');
  await body(page).getByLabel('Institution').fill('Caisse du quartier');
  const balance = body(page).getByLabel('Solde');
  await balance.pressSequentially('12,345');
  await balance.press('Enter');
  await page.getByRole('button', { name: 'Suivant', exact: true }).click();
  await expect(body(page).getByText('Ce montant peut se lire de deux façons')).toBeVisible();
  await expect(balance).toHaveValue('12,345');
  await expect(balance).toBeFocused();
  // Given the focus, the field and its reason come clear of the step's buttons.
  await expectApart(balance, page.getByRole('button', { name: 'Suivant', exact: true }));
  await expect(body(page).getByRole('heading', { name: 'Vos comptes' })).toBeVisible();
  expect(await accounts()).toEqual([]);
  await page.screenshot({ path: test.info().outputPath('onboarding-refused-fr-dark-900.png') });
  await expectNoSeriousAxeViolations(page);

  // Mended, it is added; on this step, taller than the window, the notice stays clear of the buttons.
  await balance.fill('12 345,67');
  await balance.press('Enter');
  const notice = page.locator('[data-sonner-toast]').filter({ hasText: 'Modifications enregistrées' });
  await expect(notice).toBeVisible();
  await expect(body(page).getByRole('listitem')).toContainText('Compte courant');
  // The form is ready for the next account: empty, the balance too, the focus on its first field.
  await expect(body(page).getByLabel('Nom')).toBeFocused();
  await expect(balance).toHaveValue('');
  // At the top of the step its footer sits at the bottom of the window, where notices show.
  await page.locator('#surface-main').evaluate((el) => el.scrollTo({ top: 0 }));
  const next = page.getByRole('button', { name: 'Suivant', exact: true });
  expect((await next.boundingBox())!.y).toBeGreaterThan(600);
  for (const name of ['Passer pour l’instant', 'Suivant']) await expectApart(notice, page.getByRole('button', { name, exact: true }));
  await page.screenshot({ path: test.info().outputPath('onboarding-saved-fr-dark-900.png') });

  // A second one typed and left with Next is saved too.
  await body(page).getByLabel('Nom').fill('Carte Visa');
  await body(page).getByLabel('Institution').fill('Banque du Nord');
  await page.getByRole('button', { name: 'Suivant', exact: true }).click();
  await expect(body(page).getByRole('heading', { name: 'Vos revenus' })).toBeVisible();
  expect((await accounts()).sort((a, b) => a.name.localeCompare(b.name))).toMatchObject([
    { name: 'Carte Visa', balance_cents: 0 },
    { name: 'Compte courant', balance_cents: 1_234_567 },
  ]);

  // Back shows them in the list, not an empty step.
  await page.getByRole('button', { name: 'Retour', exact: true }).click();
  await expect(body(page).getByRole('listitem')).toHaveCount(2);
});

test('English: the assets step saves on Next, and Settings from the import step comes back to it', async ({ page }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 800 });
  await startsIn(page, 'en', 'light');
  await page.goto(`${app.origin}/onboarding`);
  await page.getByRole('button', { name: 'Assets' }).click();
  await expect(body(page).getByRole('heading', { name: 'What you own' })).toBeVisible();

  // A value with a third decimal is refused under its field, whatever button is pressed.
  await body(page).getByLabel('Name').fill('Condo');
  const value = body(page).getByLabel('Estimated value');
  await value.pressSequentially('250,000.559');
  await body(page).getByRole('button', { name: 'Add asset' }).click();
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect(body(page).getByText('Two digits at most after the decimal point.')).toBeVisible();
  await expect(body(page).getByRole('heading', { name: 'What you own' })).toBeVisible();
  expect((await call(app, 'get_assets')).value).toEqual([]);
  await page.screenshot({ path: test.info().outputPath('onboarding-refused-en-light-1280.png') });
  await expectNoSeriousAxeViolations(page);

  await value.fill('250,000.55');
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect(body(page).getByRole('heading', { name: 'Import a statement' })).toBeVisible();
  expect((await call(app, 'get_assets')).value).toMatchObject([{ name: 'Condo', value_cents: 25_000_055 }]);
  const notice = page.locator('[data-sonner-toast]').filter({ hasText: 'Changes saved successfully' });
  await expect(notice).toBeVisible();
  for (const name of ['Back', 'Skip for now', 'Next']) await expectApart(notice, page.getByRole('button', { name, exact: true }));
  await page.screenshot({ path: test.info().outputPath('onboarding-saved-en-light-1280.png') });

  // To Settings and back: the same step.
  await body(page).getByRole('link', { name: 'Set up statement reading' }).click();
  await expect(page).toHaveURL(/\/settings\//);
  await page.goBack();
  await expect(body(page).getByRole('heading', { name: 'Import a statement' })).toBeVisible();
  await expect(page.getByText('Step 4 of 5')).toBeVisible();
});

test('the starter budget with a refused target adds nothing', async ({ page }) => {
  test.setTimeout(90_000);
  const looks = [
    { language: 'fr', theme: 'dark', width: 900, step: 'Budget', typed: '12,345', label: 'Cible mensuelle pour Épicerie', use: 'Utiliser ce budget', says: 'Ce montant peut se lire de deux façons' },
    { language: 'en', theme: 'light', width: 1280, step: 'Budget', typed: '12.345', label: 'Monthly target for Groceries', use: 'Use this budget', says: 'Two digits at most after the decimal point.' },
  ] as const;
  for (const look of looks) {
    await page.setViewportSize({ width: look.width, height: 800 });
    await startsIn(page, look.language, look.theme);
    await page.goto(`${app.origin}/onboarding`);
    await page.getByRole('button', { name: look.step, exact: true }).click();
    const target = body(page).getByLabel(look.label);
    await typeOver(target, look.typed);
    await body(page).getByRole('button', { name: look.use }).click();
    await expect(body(page).getByText(look.says)).toBeVisible();
    await expect(target).toBeFocused();
    await expect(page).toHaveURL(/\/onboarding/);
    expect((await call(app, 'get_budget_groups')).value).toEqual([]);
    await page.screenshot({ path: test.info().outputPath(`starter-refused-${look.language}-${look.theme}-${look.width}.png`) });
    await expectNoSeriousAxeViolations(page);
  }
});
