import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { prepareLook, useSpecApp } from './support/spec';

// A statement picked in the open dialog, read by a stand-in for Amazon Bedrock on 127.0.0.1 (the
// profile's own provider), reviewed, kept across a reload and imported; the expenses then show
// on the transactions screen.

let bedrock: Server;
let bedrockUrl: string;
let files: string;
let conversations = 0;

const pad = (n: number) => String(n).padStart(2, '0');
const now = new Date();
const month = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;

// What the model answers: one sorted row, two rows of one merchant that need a category, and a
// row already recorded as an expense.
const ANSWER = {
  transactions: [
    { merchant: 'Corner Market', amount_cents: 4250, date: `${month}-02`, suggested_category_id: 1, confidence: 0.95 },
    { merchant: 'Shell Station', amount_cents: 6000, date: `${month}-03`, suggested_category_id: null, confidence: 0.3 },
    { merchant: 'SHELL STATION ', amount_cents: 3500, date: `${month}-04`, suggested_category_id: null, confidence: 0.4 },
    { merchant: 'Coffee Shop', amount_cents: 450, date: `${month}-01`, suggested_category_id: 1, confidence: 0.9 },
  ],
  unreadable: [],
};

function startFakeBedrock(): Promise<string> {
  bedrock = createServer((req, res) => {
    res.setHeader('Content-Type', 'application/json');
    if (req.method === 'GET' && req.url?.startsWith('/async-invoke')) {
      res.end(JSON.stringify({ asyncInvokeSummaries: [] }));
      return;
    }
    if (req.method === 'POST' && req.url?.endsWith('/converse')) {
      req.resume();
      req.on('end', () => {
        conversations += 1;
        const text = 'Here are the transactions:\n```json\n' + JSON.stringify(ANSWER) + '\n```';
        res.end(
          JSON.stringify({
            output: { message: { role: 'assistant', content: [{ text }] } },
            stopReason: 'end_turn',
            usage: { inputTokens: 10, outputTokens: 10, totalTokens: 20 },
          }),
        );
      });
      return;
    }
    res.statusCode = 404;
    res.end('{}');
  });
  return new Promise((resolve) =>
    bedrock.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(bedrock.address() as AddressInfo).port}`)),
  );
}

async function ok(name: string, args?: Record<string, unknown>) {
  const answer = await call(app, name, args);
  expect(answer.ok, `${name}: ${JSON.stringify(answer.value)}`).toBe(true);
  return answer.value as { id: number };
}

test.beforeAll(async () => {
  files = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-import-'));
  const statement = path.join(files, 'March statement.pdf');
  await writeFile(statement, '%PDF-1.4\n% a small statement\n');
  await writeFile(path.join(files, 'answers.json'), JSON.stringify([statement]));
  bedrockUrl = await startFakeBedrock();
});

const app = useSpecApp({
  start: () => ({ env: { TAVIO_TEST_BEDROCK_URL: bedrockUrl, TAVIO_DIALOG_ANSWERS: path.join(files, 'answers.json') } }),
  seed: household,
});

async function household() {
  const group = await ok('create_budget_group', { name: 'Living' });
  await ok('create_budget_category', { group_id: group.id, name: 'Groceries', target_cents: 60_000 });
  await ok('create_budget_category', { group_id: group.id, name: 'Fuel', target_cents: 20_000 });
  await ok('create_expense', {
    merchant: 'Coffee Shop',
    amount_cents: 450,
    budget_category_id: 1,
    date: `${month}-01`,
    account_id: null,
  });
  await ok('save_aws_credentials', { access_key: 'AKIDEXAMPLE', secret_key: 'e2e-secret', region: 'ca-central-1' });
}

test.afterAll(async () => {
  await new Promise((r) => bedrock?.close(r));
  if (files) await rm(files, { recursive: true, force: true });
});

const importUrl = () => app.url.replace(/\/#/, '/import#');

test('a picked statement is read, reviewed, kept across a reload and imported', async ({ page }) => {
  // Several full page loads and three axe runs.
  test.setTimeout(120_000);
  await prepareLook(page, app.token);
  await page.goto(importUrl());
  const choose = page.getByRole('button', { name: 'Choose a statement' });
  await expect(choose).toBeVisible();
  await expectNoSeriousAxeViolations(page);
  await choose.click();

  const review = page.getByRole('region', { name: '4 transactions found' });
  await expect(review).toBeVisible();
  expect(conversations).toBe(1);
  await expect(page.getByText('1 possible duplicate was unticked. Tick it if you want to import it anyway.')).toBeVisible();
  await expect(page.getByRole('checkbox', { name: 'Select: Coffee Shop' })).not.toBeChecked();
  await expect(page.getByRole('checkbox', { name: 'Select: Corner Market' })).toBeChecked();
  const confirm = page.getByRole('button', { name: /^Import \d+ transactions?$/ });
  await expect(confirm).toBeDisabled();
  await expect(page.getByText('Pick a category for every selected row first.')).toBeVisible();

  // The two rows of one merchant get their category at once.
  await page.getByRole('combobox', { name: 'Category for every Shell Station row' }).click();
  await page.getByRole('option', { name: 'Fuel' }).click();
  await page.getByRole('button', { name: 'Apply to all' }).click();
  await expect(confirm).toHaveText('Import 3 transactions');
  await expect(confirm).toBeEnabled();

  // The review survives a reload.
  await page.reload();
  await expect(page.getByRole('heading', { name: 'Pick up where you left off?' })).toBeVisible();
  await expect(page.getByText('You have 4 reviewed transactions from an earlier import')).toBeVisible();
  await page.getByRole('button', { name: 'Resume review' }).click();
  await expect(review).toBeVisible();
  await expect(confirm).toHaveText('Import 3 transactions');

  await confirm.click();
  await expect(page.getByRole('heading', { name: 'Import complete' })).toBeVisible();
  await expect(page.getByText('3 transactions added across 2 categories')).toBeVisible();
  await expectNoSeriousAxeViolations(page);

  await page.getByRole('link', { name: 'Transactions' }).last().click();
  await expect(page.getByRole('heading', { level: 1, name: 'Transactions' })).toBeVisible();
  const table = page.getByRole('table');
  await expect(table.getByRole('row', { name: /Corner Market/ })).toHaveCount(1);
  await expect(table.getByRole('row', { name: /Shell Station/i })).toHaveCount(2);
  await expect(table.getByRole('row', { name: /Coffee Shop/ })).toHaveCount(1);
  const expenses = (await call(app, 'get_expenses', { year: now.getFullYear(), month: now.getMonth() + 1 })).value as {
    merchant: string;
    source: string;
  }[];
  expect(expenses.filter((e) => e.source === 'import').map((e) => e.merchant).sort()).toEqual([
    'Corner Market',
    'SHELL STATION',
    'Shell Station',
  ]);

  // The draft went with the import.
  await page.goto(importUrl());
  await expect(page.getByRole('button', { name: 'Choose a statement' })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('tavio:import-draft.v1'))).toBeNull();
});

// A saved review, offered and resumed, in both languages and themes: kept as screenshots, and axe
// finds nothing serious.
const DRAFT = {
  transactions: [
    ...ANSWER.transactions,
    {
      merchant: 'Paws & Co',
      amount_cents: 2599,
      date: 'Mar 9',
      suggested_category_id: null,
      confidence: 0,
      propose_category: { name: 'Pet supplies', group_id: null, group_name: 'Pets' },
    },
  ],
  unreadable: ['Row 7: torn'],
  duplicateIndices: [3],
  fieldOverrides: {},
  deselected: [3],
  manualEntries: [
    { id: 'm1', merchant: '', amount_cents: 0, budget_category_id: 0, date: '', original: 'Row 7: torn' },
  ],
  savedAt: new Date().toISOString(),
  version: 1,
};

for (const language of ['en', 'fr'] as const) {
  for (const theme of ['light', 'dark'] as const) {
    test(`the review in ${language} ${theme}`, async ({ page }, testInfo) => {
      test.setTimeout(90_000);
      await page.setViewportSize({ width: 1280, height: 1500 });
      await prepareLook(page, app.token, language, theme);
      await page.addInitScript((draft) => localStorage.setItem('tavio:import-draft.v1', draft), JSON.stringify(DRAFT));
      await page.goto(importUrl());
      await expect(page.locator('html')).toHaveClass(theme);
      const resume = page.getByRole('button', { name: language === 'en' ? 'Resume review' : 'Reprendre la révision' });
      await expect(resume).toBeVisible();
      await expectNoSeriousAxeViolations(page);
      await resume.click();
      await expect(page.locator('#import-review-heading')).toBeVisible();
      await expect(page.locator('.import__proposal')).toBeVisible();
      const shot = testInfo.outputPath(`import-review-${language}-${theme}.png`);
      await page.screenshot({ path: shot, fullPage: true });
      await testInfo.attach(`import-review-${language}-${theme}`, { path: shot, contentType: 'image/png' });
      await expectNoSeriousAxeViolations(page);
    });
  }
}
