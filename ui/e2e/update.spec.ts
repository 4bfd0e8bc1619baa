import { execFileSync } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { signedOut } from './support/backend';
import { failedRequest, useSpecApp } from './support/spec';

// The update offer against a release server on 127.0.0.1: the offer appears with its notes,
// "Not now" dismisses it, an update whose signature does not verify ends with the notice and
// leaves the installed build as it was, and one signed with the key the backend was given (made
// here with the minisign tool) is installed and restarts the backend without a notice.

const NOTES = '## Faster reports\nThe budget opens at once.\n\n- [Details](https://example.com/releases/0.4.0)\n- <b>raw</b> markup shows as text';
const OLD_BUILD = '#!/bin/sh\necho old\n';
const NEW_BUILD = '#!/bin/sh\necho new\n';
// Not a signature of any package: such an update must fail before anything is installed.
const BAD_SIGNATURE = Buffer.from('untrusted comment: not a signature\nAAAA\n').toString('base64');

let server: Server;
let installDir: string;
let workDir: string;
let requests: string[];
let publicKey: string;
let signedPackage: Buffer;
let goodSignature: string;
let signature = BAD_SIGNATURE;

/** A key pair, and a package holding the new build with its signature, made with the minisign tool. */
async function makeSignedPackage() {
  workDir = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-release-'));
  const pub = path.join(workDir, 'release.pub');
  const sec = path.join(workDir, 'release.key');
  execFileSync('minisign', ['-G', '-W', '-p', pub, '-s', sec], { stdio: 'ignore' });
  publicKey = (await readFile(pub)).toString('base64');
  await mkdir(path.join(workDir, 'pkg'));
  await writeFile(path.join(workDir, 'pkg', 'tavio'), NEW_BUILD, { mode: 0o755 });
  const pkg = path.join(workDir, 'tavio.tar.gz');
  execFileSync('tar', ['-C', path.join(workDir, 'pkg'), '-czf', pkg, 'tavio']);
  execFileSync('minisign', ['-S', '-s', sec, '-m', pkg, '-x', `${pkg}.minisig`, '-t', 'timestamp:1\tversion:0.4.0\tfile:tavio.tar.gz'], {
    stdio: 'ignore',
  });
  signedPackage = await readFile(pkg);
  goodSignature = (await readFile(`${pkg}.minisig`)).toString('base64');
}

test.beforeAll(async () => {
  requests = [];
  await makeSignedPackage();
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
          url: `${origin}/tavio.tar.gz`,
          signature,
        }),
      );
    } else if (req.url === '/tavio.tar.gz') {
      res.writeHead(200, { 'Content-Type': 'application/gzip' });
      res.end(signature === BAD_SIGNATURE ? Buffer.alloc(64 * 1024, 7) : signedPackage);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  installDir = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-install-'));
  await writeFile(path.join(installDir, 'tavio'), OLD_BUILD, { mode: 0o755 });
});

const app = useSpecApp({
  start: () => ({
    env: {
      TAVIO_TEST_UPDATER_URL: `http://127.0.0.1:${(server.address() as AddressInfo).port}/latest.json`,
      TAVIO_TEST_UPDATER_INSTALL_DIR: installDir,
      TAVIO_TEST_UPDATER_PUBKEY: publicKey,
    },
  }),
  // The refused download is a failed request, and the offer logs the reason: both are expected.
  ignore: (problem) => failedRequest(problem) || problem.startsWith('console: Update download failed:'),
});

test.afterAll(async () => {
  await new Promise((resolve) => server?.close(resolve));
  if (installDir) await rm(installDir, { recursive: true, force: true });
  if (workDir) await rm(workDir, { recursive: true, force: true });
});

test.beforeEach(async ({ page }) => {
  await signedOut(page);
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
  await page.screenshot({ path: test.info().outputPath('update-offer.png') });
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

// Last: the restart replaces the backend process, whose new instance this page cannot reach.
test('a verified update is installed and restarts the application without a notice', async ({ page }) => {
  signature = goodSignature;
  await page.goto(app.origin + '/');
  await expect(offer(page)).toBeVisible();
  const restart = page.waitForEvent('requestfailed', (r) => r.url().endsWith('/api/invoke/plugin%3Aprocess%7Crestart'));
  await page.getByRole('button', { name: 'Update & restart' }).click();
  await expect(page.getByRole('dialog', { name: 'Restarting...' })).toBeVisible();
  // The restart closes the request's connection: the page has had that answer before looking.
  await restart;
  const listening = () => app.output().match(/Tavio is listening on http:\/\/127\.0\.0\.1:\d+\//g) ?? [];
  await expect.poll(() => listening().length, { timeout: 20_000 }).toBe(2);
  expect(await readFile(path.join(installDir, 'tavio'), 'utf8')).toBe(NEW_BUILD);
  await expect(page.getByRole('dialog', { name: 'Restarting...' })).toBeVisible();
  await expect(page.getByText('Update failed. Please try again later.')).toHaveCount(0);
});
