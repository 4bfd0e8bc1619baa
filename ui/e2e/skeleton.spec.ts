import { expect, test } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { call, passGuards } from './support/backend';

let app: RunningApp;

test.beforeAll(async () => {
  app = await startApp();
});

test.afterAll(async () => {
  await app?.stop();
});

test('the rail shows the version from the backend, and the token leaves the address', async ({ page }) => {
  const problems: string[] = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  // CSP violations and failed loads are reported as console errors.
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  await passGuards(app);
  const version = (await call(app, 'plugin:app|version')).value;
  expect(typeof version).toBe('string');

  await page.goto(app.url);
  const rail = page.getByRole('complementary');
  await expect(rail.getByText(`v${version}`, { exact: true })).toBeVisible();
  expect(page.url()).not.toContain(app.token);

  // After a reload the token comes from the tab's session storage.
  await page.reload();
  await expect(rail.getByText(`v${version}`, { exact: true })).toBeVisible();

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
