import { expect, test } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import react from '@vitejs/plugin-react';
import { startApp, type RunningApp } from './support/app';

const HERE = path.dirname(fileURLToPath(import.meta.url));

let app: RunningApp;
let harness: string;

/** Bundles the harness (the client and its hooks, as the app builds them) into one script. */
async function bundleHarness(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: path.resolve(HERE, '..'),
    plugins: [react()],
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      lib: { entry: path.join(HERE, 'support/client-harness.tsx'), formats: ['iife'], name: 'TavioClientHarness' },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result) as Rollup.RolldownOutput;
  return output.output[0].code;
}

test.beforeAll(async () => {
  [app, harness] = await Promise.all([startApp(), bundleHarness()]);
});

test.afterAll(async () => {
  await app?.stop();
});

async function ask(cmd: string, body: string): Promise<string> {
  const res = await fetch(`${app.origin}/api/invoke/${cmd}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${app.token}` },
    body,
  });
  return res.text();
}

test('the client reads and writes through the browser shell, and a write refreshes the read', async ({ browser }) => {
  // Start-up opens the default profile: the account commands exist and answer from its dataset.
  // Asked without creating anything: create_account without arguments is refused before it runs.
  expect(await ask('create_account', '{}')).not.toContain('Command create_account not found');
  expect(await ask('get_accounts', '{}')).not.toContain('"not_configured"');

  // The page forbids inline scripts; the harness is injected as one.
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (err) => problems.push(err.message));

  await page.goto(app.url);
  // The interface is up (a fresh launch shows the profile picker).
  await expect(page.locator('#surface-heading')).toBeVisible();
  await page.addScriptTag({ content: harness });

  const list = page.getByRole('list', { name: 'Accounts' });
  await expect(page.getByTestId('read')).toHaveText('success');
  await expect(list.getByRole('listitem')).toHaveCount(0);

  await page.getByRole('button', { name: 'Add account' }).click();
  await expect(page.getByTestId('write')).toHaveText('success');
  await expect(page.getByTestId('write-result')).toHaveText(/^\d+:Everyday chequing$/);
  // The write's own refresh reads the list again.
  await expect(list.getByRole('listitem')).toHaveText(['Everyday chequing | Credit union | chequing | CAD | 0']);

  // The token stayed out of the address bar throughout.
  expect(page.url()).not.toContain(app.token);
  expect(problems).toEqual([]);
  await context.close();
});
