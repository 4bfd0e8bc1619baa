import { expect, test } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { call } from './support/backend';

// Each test needs a launch of its own: the picker flag lives in the backend
// process and never goes back once passed.
let fresh: RunningApp;

test.beforeEach(async () => {
  fresh = await startApp();
});

test.afterEach(async () => {
  await fresh?.stop();
});

const path = (url: string) => {
  const u = new URL(url);
  return u.pathname + u.search;
};

test('the first page after launch is the picker, wherever the address points', async ({ page }) => {
  await page.goto(fresh.url);
  await expect.poll(() => path(page.url())).toBe('/picker');
  await page.goto(fresh.origin + '/spending/budget?period=2025-03');
  await expect.poll(() => path(page.url())).toBe('/picker?period=2025-03');
  await expect(page.getByRole('navigation', { name: 'Module navigation' })).toHaveCount(0);
  await expect(page.locator('#surface-heading')).toHaveText('Choose a profile');
});

test('opening a profile from the picker passes it for this run', async ({ page }) => {
  await page.goto(fresh.url);
  const list = page.getByRole('list', { name: 'Choose a profile' });
  await expect(list.getByRole('listitem')).toHaveCount(1);
  await list.getByRole('button').first().click();
  // A new profile goes on to onboarding; the picker stays passed on later navigations.
  await expect.poll(() => path(page.url())).toBe('/onboarding');
  expect((await call(fresh, 'check_picker_gate')).value).toEqual({ needs_picker: false });
  await page.goto(fresh.origin + '/wealth/accounts');
  await expect(page.locator('#surface-heading')).toHaveText('Accounts');
});

test('after the picker, the home page sends a new profile to onboarding until it is done', async ({ page }) => {
  expect((await call(fresh, 'mark_picker_passed')).ok).toBe(true);
  await page.goto(fresh.url);
  await expect.poll(() => path(page.url())).toBe('/onboarding');
  await expect(page.locator('#surface-heading')).toHaveText('Welcome to Tavio');
  // Only the home page is guarded.
  await page.goto(fresh.origin + '/wealth/accounts');
  await expect(page.locator('#surface-heading')).toHaveText('Accounts');

  expect((await call(fresh, 'complete_onboarding')).ok).toBe(true);
  await page.goto(fresh.origin + '/');
  await expect(page.locator('#surface-heading')).toHaveText('Today');
  expect(path(page.url())).toBe('/');
});
