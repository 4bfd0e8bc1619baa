import { expect, test } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { passGuards } from './support/backend';

let app: RunningApp;

test.beforeAll(async () => {
  app = await startApp();
});

test.afterAll(async () => {
  await app?.stop();
});

test('the theme follows the system live, and stored choices hold across a reload', async ({ page }) => {
  const html = page.locator('html');
  await page.emulateMedia({ colorScheme: 'light' });
  await passGuards(app);
  await page.goto(app.url);
  await expect(page.getByRole('navigation', { name: 'Module navigation' })).toBeVisible();
  await expect(html).toHaveClass('light');
  await expect(html).toHaveAttribute('lang', 'en');
  expect(await page.evaluate(() => localStorage.getItem('language'))).toBe('en');

  // Nothing stored: switching the system to dark turns the page dark at once.
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect(html).toHaveClass('dark');
  expect(await html.evaluate((el) => getComputedStyle(el).colorScheme)).toBe('dark');

  // A stored light choice wins over a dark system, and French is read at start.
  await page.evaluate(() => {
    localStorage.setItem('theme', 'light');
    localStorage.setItem('language', 'fr');
  });
  await page.reload();
  await expect(html).toHaveClass('light');
  await expect(html).toHaveAttribute('lang', 'fr');
});
