import { createServer, type Server } from 'node:http';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { passGuards, signedOut } from './support/backend';

// The update offer against a release server on 127.0.0.1: the offer appears with its notes,
// "Not now" dismisses it, and an update whose signature does not verify ends with the notice and
// leaves the installed build as it was.

const NOTES = '## Faster reports\nThe budget opens at once.\n\n- [Details](https://example.com/releases/0.4.0)\n- <b>raw</b> markup shows as text';
const OLD_BUILD = '#!/bin/sh\necho old\n';

let app: RunningApp;
let server: Server;
let installDir: string;
let requests: string[];
let problems: string[];

test.beforeAll(async () => {
  requests = [];
  server = createServer((req, res) => {
    requests.push(req.url ?? '');
    const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    if (req.url === '/latest.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({
          version: 'v0.4.0',
          notes: NOTES,
          pub_date: '2026-12-01T10:00:00Z',
          // Not a signature of this package: the update must fail before anything is installed.
          url: `${origin}/tavio.tar.gz`,
          signature: Buffer.from('untrusted comment: not a signature\nAAAA\n').toString('base64'),
        }),
      );
    } else if (req.url === '/tavio.tar.gz') {
      res.writeHead(200, { 'Content-Type': 'application/gzip' });
      res.end(Buffer.alloc(64 * 1024, 7));
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  installDir = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-install-'));
  await writeFile(path.join(installDir, 'tavio'), OLD_BUILD, { mode: 0o755 });
  app = await startApp({
    env: {
      TAVIO_TEST_UPDATER_URL: `http://127.0.0.1:${(server.address() as AddressInfo).port}/latest.json`,
      TAVIO_TEST_UPDATER_INSTALL_DIR: installDir,
    },
  });
  await passGuards(app);
});

test.afterAll(async () => {
  await app?.stop();
  await new Promise((resolve) => server?.close(resolve));
  if (installDir) await rm(installDir, { recursive: true, force: true });
});

test.beforeEach(async ({ page }) => {
  problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    // The refused download is a failed request, and the offer logs the reason: both are expected.
    if (msg.type() !== 'error') return;
    if (msg.text().startsWith('Failed to load resource') || msg.text().startsWith('Update download failed:')) return;
    problems.push(`console: ${msg.text()}`);
  });
  await signedOut(page);
  await page.addInitScript((token) => sessionStorage.setItem('tavio.token', token), app.token);
});

test.afterEach(() => {
  expect(problems).toEqual([]);
});

const offer = (page: Page) => page.getByRole('dialog', { name: 'Update available \u2014 v0.4.0' });

test('the offer shows the new version and its notes, and "Not now" dismisses it', async ({ page }) => {
  await page.goto(app.origin + '/');
  await expect(offer(page)).toBeVisible();
  const notes = page.getByRole('region', { name: 'Update available' });
  await expect(notes.getByRole('heading', { name: 'Faster reports' })).toBeVisible();
  await expect(notes.getByRole('link', { name: 'Details' })).toHaveAttribute('href', 'https://example.com/releases/0.4.0');
  await expect(notes).toContainText('<b>raw</b> markup shows as text');
  await expect(page.getByRole('button', { name: 'Not now' })).toBeFocused();
  await expectNoSeriousAxeViolations(page);

  await page.getByRole('button', { name: 'Not now' }).click();
  await expect(offer(page)).toBeHidden();
});

test('an update that does not verify shows the notice and installs nothing', async ({ page }) => {
  await page.goto(app.origin + '/');
  await expect(offer(page)).toBeVisible();
  const download = page.waitForResponse((r) => r.url().endsWith('/api/invoke/plugin%3Aupdater%7Cdownload_and_install'));
  await page.getByRole('button', { name: 'Update & restart' }).click();
  expect((await download).status()).toBe(400);
  await expect(page.getByText('Update failed. Please try again later.')).toBeVisible();
  await expect(page.getByRole('dialog')).toBeHidden();
  await expectNoSeriousAxeViolations(page);
  expect(requests).toContain('/tavio.tar.gz');
  expect(await readFile(path.join(installDir, 'tavio'), 'utf8')).toBe(OLD_BUILD);
});
