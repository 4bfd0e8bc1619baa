import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { failedRequest, testInEveryLook, useSpecApp } from './support/spec';

// The AI-written blocks against the real backend, whose own provider is a stand-in for the
// OpenAI API on 127.0.0.1: the advice on a project behind its pace, and the trends insight,
// which is written anew once an expense changes the figures it is about.

const KEY = 'sk-e2e-writing';
let openai: Server;
let prompts: { system: string; user: string }[] = [];
let openaiUrl: string;

/** The model: advice names the goal it was asked about; the insight quotes the Groceries line. */
function answer(system: string, user: string): string {
  if (system.includes('ONE savings goal')) {
    const goal = /^Savings goal: (.*)$/m.exec(user)?.[1] ?? '?';
    return JSON.stringify({
      headline: `Move idle cash into ${goal}`,
      body: "I'd recommend moving $500.00 from Everyday into this goal now. <script>alert(1)</script>",
      tone: 'caution',
    });
  }
  const groceries = /^- Groceries: avg_cents=(\d+)/m.exec(user)?.[1] ?? '?';
  return '```json\n' + JSON.stringify({ headline: 'Groceries lead the way', body: `Groceries average ${groceries} cents.`, tone: 'positive' }) + '\n```';
}

function startFakeOpenAi(): Promise<string> {
  openai = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk: Buffer) => (body += chunk.toString()));
    req.on('end', () => {
      res.setHeader('Content-Type', 'application/json');
      if (req.headers.authorization !== `Bearer ${KEY}`) {
        res.statusCode = 401;
        res.end(JSON.stringify({ error: { message: 'Incorrect API key provided', code: 'invalid_api_key' } }));
      } else if (req.method === 'GET' && req.url === '/v1/models') {
        res.end(JSON.stringify({ object: 'list', data: [{ id: 'gpt-4o', object: 'model', owned_by: 'system' }] }));
      } else if (req.method === 'POST' && req.url === '/v1/chat/completions') {
        const messages = (JSON.parse(body) as { messages: { content: string }[] }).messages;
        const [system, user] = [messages[0]!.content, messages[1]!.content];
        prompts.push({ system, user });
        const content = answer(system, user);
        res.end(JSON.stringify({ id: 'c1', object: 'chat.completion', choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }] }));
      } else {
        res.statusCode = 404;
        res.end('{}');
      }
    });
  });
  return new Promise((resolve) =>
    openai.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(openai.address() as AddressInfo).port}/v1`)),
  );
}

async function ok<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { ok: done, value } = await call(app, cmd, args);
  if (!done) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  return value as T;
}

function monthsAgo(back: number): string {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - back, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}
function monthsAhead(ahead: number): string {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() + ahead, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-01`;
}
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

let groceries = 0;

test.beforeAll(async () => {
  openaiUrl = await startFakeOpenAi();
});

// A refused call shows in the console as a failed resource; the blocks say so themselves.
const app = useSpecApp({ start: () => ({ env: { TAVIO_TEST_OPENAI_URL: openaiUrl } }), seed: household, ignore: failedRequest });

async function household() {
  await ok('save_openai_credentials', { api_key: KEY });

  const home = await ok<{ id: number }>('create_budget_group', { name: 'Home' });
  groceries = (await ok<{ id: number }>('create_budget_category', { group_id: home.id, name: 'Groceries', target_cents: 40_000 })).id;
  const dining = (await ok<{ id: number }>('create_budget_category', { group_id: home.id, name: 'Dining', target_cents: 10_000 })).id;
  for (const back of [1, 2]) {
    await ok('create_expense', { merchant: 'Market', amount_cents: 42_000, budget_category_id: groceries, date: `${monthsAgo(back)}-10`, account_id: null });
    await ok('create_expense', { merchant: 'Bistro', amount_cents: 6_000, budget_category_id: dining, date: `${monthsAgo(back)}-12`, account_id: null });
  }

  const everyday = await ok<{ id: number }>('create_account', { name: 'Everyday', institution: 'Coast Bank', account_type: 'chequing', currency: 'CAD' });
  await ok('update_account_balance', { id: everyday.id, balance_cents: 300_000 });
  // Far behind: a large target a year away with one small contribution.
  const boat = await ok<{ id: number }>('create_project', { name: 'Sailboat', target_cents: 1_200_000, target_date: monthsAhead(12) });
  await ok('create_project_contribution', { project_id: boat.id, account_id: everyday.id, amount_cents: 1_000, date: today() });
}

test.afterAll(async () => {
  await new Promise((r) => openai?.close(r));
});

test.beforeEach(() => {
  prompts = [];
});

const urlOf = (route: string) => `${app.origin}${route}`;
const sailboat = (page: Page) => page.getByRole('listitem').filter({ has: page.getByRole('heading', { name: 'Sailboat' }) });


test('a project behind its pace gets advice from the model on request', async ({ page }) => {
  await page.goto(urlOf('/wealth/projects'));
  const item = sailboat(page);
  const ask = item.getByRole('button', { name: 'What would get this back on track?' });
  await expect(ask).toBeEnabled();
  expect(prompts).toEqual([]);
  await ask.click();
  await expect(item.getByRole('heading', { level: 3, name: 'Move idle cash into Sailboat' })).toBeVisible();
  // The model's markup is shown as the text it is.
  await expect(item.getByText("I'd recommend moving $500.00 from Everyday into this goal now. <script>alert(1)</script>")).toBeVisible();
  await expect(item.locator('.ui-badge--caution', { hasText: 'Sailboat' })).toBeVisible();
  expect(prompts).toHaveLength(1);
  expect(prompts[0]!.system).toContain('- Write headline and body in English.');
  expect(prompts[0]!.user).toContain('Savings goal: Sailboat\nStill needed: 1199000 cents\n');
  expect(prompts[0]!.user).toContain('- Everyday (chequing): 149500 cents not assigned to any goal');
  await expectNoSeriousAxeViolations(page);
});

test('the trends insight is written anew once an expense changes the figures', async ({ page }) => {
  await page.goto(urlOf('/insights/trends'));
  const panel = page.locator('.written-answer');
  await expect(panel.getByRole('heading', { name: 'Groceries lead the way' })).toBeVisible();
  // 84000 over the six months of the window.
  await expect(panel.getByText('Groceries average 14000 cents.')).toBeVisible();
  await expect(panel.locator('.ui-badge--good', { hasText: '6M' })).toBeVisible();
  expect(prompts).toHaveLength(1);
  expect(prompts[0]!.user).toContain('Window: 6M\nMonths in window: 6\n');

  // An expense recorded on the transactions screen changes the rows; back on the trends screen
  // the insight is asked again for the new figures, and the old one is not shown with them.
  await page.getByRole('link', { name: 'Spending', exact: true }).click();
  await page.getByRole('link', { name: 'Transactions', exact: true }).click();
  await page.getByRole('button', { name: 'Add expense' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Add expense' });
  await dialog.getByLabel('Merchant').fill('Market');
  await dialog.getByLabel('Amount').fill('60');
  await dialog.getByLabel('Category').click();
  await page.getByRole('option', { name: 'Groceries' }).click();
  await dialog.getByLabel('Amount').press('Enter');
  await expect(dialog).toBeHidden();
  await page.getByRole('link', { name: 'Insights', exact: true }).click();
  await expect(panel.getByText('Groceries average 15000 cents.')).toBeVisible();
  await expect(panel.getByText('Groceries average 14000 cents.')).toHaveCount(0);
  expect(prompts.at(-1)!.user).toContain('- Groceries: avg_cents=15000, target_cents=40000');

  // Another window asks once it has settled.
  await page.locator('#surface-main').getByRole('button', { name: '3M' }).click();
  await expect(panel.getByText('Groceries average 30000 cents.')).toBeVisible();
  await expectNoSeriousAxeViolations(page);
});

testInEveryLook('both blocks read well', 90_000, async (page, language, theme) => {
  await page.goto(urlOf('/insights/trends'));
  await expect(page.locator('html')).toHaveClass(theme);
  await expect(page.locator('.written-answer').getByRole('heading', { name: 'Groceries lead the way' })).toBeVisible();
  await page.screenshot({ path: test.info().outputPath(`trends-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);

  await page.goto(urlOf('/wealth/projects'));
  const item = sailboat(page);
  await item.getByRole('button', { name: language === 'en' ? 'What would get this back on track?' : /Comment revenir dans les temps/ }).click();
  await expect(item.getByRole('heading', { level: 3, name: 'Move idle cash into Sailboat' })).toBeVisible();
  await item.scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath(`advice-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);
  // Both blocks were asked for in the language on screen.
  if (language === 'fr') expect(prompts.filter((p) => p.system.includes('in French.')).length).toBeGreaterThanOrEqual(2);
});
