import { expect, test } from '@playwright/test';
import { call } from './support/backend';
import { prepareLook, useSpecApp } from './support/spec';

// The set-up in French on a fresh profile with no AI provider, in a 1280×800 window: Next is in
// sight without scrolling, the import step says what reading a statement needs, the starter budget
// shows and creates its groups and categories in French with an edited target, and the home page
// opens at its top.

const app = useSpecApp({ onboarded: false });

test('a French household gets a French starter budget', async ({ page }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 800 });
  await prepareLook(page, app.token, 'fr');
  await page.goto(`${app.origin}/onboarding`);
  await expect(page.locator('#surface-heading')).toHaveText('Bienvenue dans Tavio');
  const next = page.getByRole('button', { name: 'Suivant', exact: true });
  await expect(next).toBeInViewport({ ratio: 1 });

  // The import step: no provider, so it says what is needed instead of "ready".
  await page.locator('.onboarding__step').nth(3).click();
  const body = page.locator('.onboarding__body');
  await expect(body.getByRole('heading', { name: 'Importer un relevé' })).toBeVisible();
  await expect(body).toContainText('La lecture d’un relevé demande un fournisseur d’IA.');
  await expect(body).not.toContainText('Vous êtes prêt à importer');
  await expect(body.getByRole('link', { name: 'Configurer la lecture des relevés' })).toBeVisible();
  await expect(next).toBeInViewport({ ratio: 1 });

  // The starter budget in French, one target changed.
  await next.click();
  await expect(body.getByRole('heading', { name: 'Budget de départ canadien' })).toBeVisible();
  for (const name of ['Logement', 'Transport', 'Vie courante', 'Épargne']) await expect(body.getByText(name, { exact: true })).toBeVisible();
  await expect(body).not.toContainText('Groceries');
  const groceries = body.getByLabel('Cible mensuelle pour Épicerie');
  await groceries.fill('700');
  await groceries.press('Tab');
  // Scrolled down to the last button, as a user would.
  await body.getByRole('button', { name: 'Utiliser ce budget' }).scrollIntoViewIfNeeded();
  expect(await page.locator('#surface-main').evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
  await body.getByRole('button', { name: 'Utiliser ce budget' }).click();
  await expect(page).toHaveURL(`${app.origin}/`);
  await expect(page.locator('#surface-heading')).toHaveText('Aujourd’hui');
  await expect.poll(() => page.locator('#surface-main').evaluate((el) => el.scrollTop)).toBe(0);

  const { value: groups } = await call(app, 'get_budget_groups');
  expect((groups as { name: string }[]).map((g) => g.name)).toEqual(['Logement', 'Transport', 'Vie courante', 'Épargne']);
  const { value } = await call(app, 'get_all_budget_categories');
  const categories = value as { name: string; target_cents: number }[];
  expect(categories).toHaveLength(12);
  expect(categories.find((c) => c.name === 'Épicerie')!.target_cents).toBe(70_000);
  expect(categories.find((c) => c.name === 'Cotisation au CELI')!.target_cents).toBe(50_000);
});
