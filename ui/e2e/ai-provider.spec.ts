import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, passGuards } from './support/backend';
import { testInEveryLook } from './support/spec';

// A stand-in for the OpenAI API on 127.0.0.1: the model list and chat completions, answered only
// for the one key it knows.
const GOOD_KEY = 'sk-e2e-good-key';
let openai: Server;
let openaiRequests: { path: string; authorization: string }[] = [];
let app: RunningApp;

function startFakeOpenAi(): Promise<string> {
  openai = createServer((req, res) => {
    openaiRequests.push({ path: req.url ?? '', authorization: req.headers.authorization ?? '' });
    res.setHeader('Content-Type', 'application/json');
    if (req.headers.authorization !== `Bearer ${GOOD_KEY}`) {
      res.statusCode = 401;
      res.end(JSON.stringify({ error: { message: 'Incorrect API key provided', code: 'invalid_api_key' } }));
      return;
    }
    if (req.method === 'GET' && req.url === '/v1/models') {
      res.end(JSON.stringify({ object: 'list', data: [{ id: 'gpt-4o', object: 'model', owned_by: 'system' }] }));
      return;
    }
    res.statusCode = 404;
    res.end('{}');
  });
  return new Promise((resolve) =>
    openai.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(openai.address() as AddressInfo).port}/v1`)),
  );
}

test.beforeAll(async () => {
  const base = await startFakeOpenAi();
  // Credentials go to a real Secret Service: a private keyring for this backend only.
  app = await startApp({ env: { TAVIO_TEST_OPENAI_URL: base }, keyring: true });
  await passGuards(app);
});

test.afterAll(async () => {
  await app?.stop();
  await new Promise((r) => openai?.close(r));
});

const readingUrl = () => app.url.replace(/\/#/, '/settings/ai-provider?section=reading#');
const service = (page: Page) => page.getByRole('region', { name: 'Service' });

test('configures an OpenAI key against the service and tests the connection', async ({ page }) => {
  await page.goto(readingUrl());
  await expect(page.getByRole('heading', { level: 2, name: 'Reading statements' })).toBeVisible();
  await expect(service(page).getByText("Tavio can't read statements yet")).toBeVisible();
  await expect(page.getByRole('button', { name: 'Test connection' })).toBeDisabled();

  await page.getByRole('radio', { name: /OpenAI/ }).click();
  const key = page.getByLabel('API key');
  // A refused key is said beside its field; nothing is stored.
  await key.fill('sk-e2e-wrong-key');
  await key.press('Enter');
  await expect(page.getByText('These credentials were refused. Check them and try again.')).toBeVisible();
  await expect(key).toHaveAttribute('aria-invalid', 'true');
  expect((await call(app, 'get_ai_config')).value).toEqual({ provider: null, configured: false, region: 'us-east-1' });

  // Escape empties the field.
  await key.press('Escape');
  await expect(key).toHaveValue('');

  await key.fill(GOOD_KEY);
  await key.press('Enter');
  await expect(page.getByText('Settings saved')).toBeVisible();
  await expect(service(page).getByText('Connected')).toBeVisible();
  await expect(key).toHaveValue('');
  expect((await call(app, 'get_ai_config')).value).toEqual({ provider: 'openai', configured: true, region: 'us-east-1' });

  openaiRequests = [];
  await page.getByRole('button', { name: 'Test again' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Connection works' })).toBeVisible();
  expect(openaiRequests).toEqual([{ path: '/v1/models', authorization: `Bearer ${GOOD_KEY}` }]);
  await expectNoSeriousAxeViolations(page);

  // Kept after a reload: the key lives in the keyring, the choice in the profile's settings.
  await page.reload();
  await expect(service(page).getByText('Connected')).toBeVisible();
  await expect(page.getByRole('radio', { name: /OpenAI/ })).toBeChecked();
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.getByText('Connection works')).toBeVisible();
});

testInEveryLook('the section reads well', 60_000, async (page, language, theme) => {
  // Another address first: the same one again would only move to its fragment, not load anew.
  await page.goto(app.origin);
  await page.goto(readingUrl());
  await expect(page.locator('html')).toHaveClass(theme);
  await expect(page.locator('.settings__section h2')).toHaveText(
    language === 'en' ? 'Reading statements' : 'Lecture des relevés',
  );
  await page.screenshot({ path: test.info().outputPath(`reading-${language}-${theme}.png`), fullPage: true });
  await page.getByRole('region', { name: language === 'en' ? 'What gets sent' : 'Ce qui est envoyé' }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath(`reading-${language}-${theme}-end.png`) });
  await expectNoSeriousAxeViolations(page);
});

test('removing the credentials asks first, then leaves statement reading off', async ({ page }) => {
  // Stored here too, so the test stands on its own when it runs in a fresh worker.
  expect((await call(app, 'save_openai_credentials', { api_key: GOOD_KEY })).ok).toBe(true);
  await page.goto(readingUrl());
  await page.getByRole('button', { name: 'Remove credentials' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('Statement reading stops until you add them again.');
  await dialog.getByRole('button', { name: 'Remove credentials' }).click();
  await expect(page.getByText('Credentials removed')).toBeVisible();
  await expect(service(page).getByText("Tavio can't read statements yet")).toBeVisible();
  expect((await call(app, 'get_ai_config')).value).toEqual({ provider: 'openai', configured: false, region: 'us-east-1' });
});
