import { expect, test } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';

let app: RunningApp;

test.beforeAll(async () => {
  app = await startApp();
});

test.afterAll(async () => {
  await app?.stop();
});

test('the start page shows the product and its version, and hides the token', async ({ page }) => {
  const problems: string[] = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  // CSP violations and failed loads are reported as console errors.
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });

  await page.goto(app.url);
  await expect(page.getByRole('heading', { name: 'Tavio' })).toBeVisible();
  await expect(page.getByText(/Version 0\.3\.20/)).toBeVisible();
  expect(page.url()).not.toContain(app.token);

  // After a reload the token comes from the tab's session storage.
  await page.reload();
  await expect(page.getByText(/Version 0\.3\.20/)).toBeVisible();

  expect(problems).toEqual([]);
});

test('commands need the session token', async () => {
  const cases = [
    { name: 'no token', headers: {} as Record<string, string> },
    { name: 'wrong token', headers: { Authorization: 'Bearer not-the-token' } },
  ];
  for (const { name, headers } of cases) {
    const res = await fetch(app.origin + '/api/invoke/list_datasets', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...headers },
      body: '{}',
    });
    expect(res.status, name).toBe(401);
  }
});
