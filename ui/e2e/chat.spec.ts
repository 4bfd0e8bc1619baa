import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, signedOut } from './support/backend';
import { startFakeBedrock, type FakeBedrock, type ScriptedAnswer } from './support/bedrock';
import { testInEveryLook, useSpecApp } from './support/spec';

let bedrock: FakeBedrock;
let files: string;

const now = new Date();
const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;

function actionBlock(label: string, params: Record<string, unknown>): string {
  const body = {
    action: true,
    action_type: 'create_expense',
    // The model's own figures disagree with the parameters: the card must show the parameters.
    display: { label, details: [{ field: 'Amount', value: '$9,999.00' }] },
    params,
  };
  return 'Here is what I would add:\n\n```action\n' + JSON.stringify(body) + '\n```';
}

function answers(text: string): ScriptedAnswer {
  if (text.includes('tracking')) {
    return { pieces: ['You are ', 'on **track** this month. ', 'Groceries are ', 'at 40% of their target.'], gapMs: 700 };
  }
  if (text.includes('Metro'))
    return { pieces: [actionBlock('Add groceries', { category_name: 'Groceries', amount_cents: 4250, merchant: 'Metro', date: today })] };
  if (text.includes('coffee'))
    return { pieces: [actionBlock('Add coffee', { category_name: 'Groceries', amount_cents: 575, merchant: 'Café Olimpico', date: today })] };
  if (text.includes('unsafe')) {
    return {
      pieces: [
        'Careful: <img src=x onerror="window.__pwned=1"> and [click me](javascript:window.__pwned=2) ',
        `and ![tracker](${bedrock.url}/pixel.png) and [the docs](https://example.com/help).`,
      ],
    };
  }
  if (text.includes('break')) return { pieces: ['Your spending so far ', 'looks'], gapMs: 200, failAfter: true };
  return { pieces: ['Hello.'] };
}

test.beforeAll(async () => {
  bedrock = await startFakeBedrock();
  bedrock.answer = answers;
  // The open dialog's answers, in order: a statement, a dismissal, an empty file.
  files = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-chat-'));
  const statement = path.join(files, 'report.final.csv');
  const empty = path.join(files, 'empty.txt');
  await writeFile(statement, 'date,merchant,amount\n2026-12-01,Metro,42.50\n');
  await writeFile(empty, '');
  await writeFile(path.join(files, 'answers.json'), JSON.stringify([statement, null, empty]));
});

const app = useSpecApp({
  start: () => ({ env: { TAVIO_TEST_BEDROCK_URL: bedrock.url, TAVIO_DIALOG_ANSWERS: path.join(files, 'answers.json') } }),
  seed: household,
});

async function household() {
  const saved = await call(app, 'save_aws_credentials', {
    access_key: 'AKIDEXAMPLE',
    secret_key: 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY',
    region: 'ca-central-1',
  });
  expect(saved.ok, JSON.stringify(saved.value)).toBe(true);
  const group = await call(app, 'create_budget_group', { name: 'Everyday' });
  const created = await call(app, 'create_budget_category', {
    group_id: (group.value as { id: number }).id,
    name: 'Groceries',
    target_cents: 60000,
  });
  expect(created.ok, JSON.stringify(created.value)).toBe(true);
}

test.afterAll(async () => {
  await bedrock?.close();
  if (files) await rm(files, { recursive: true, force: true });
});

test.beforeEach(async ({ page }) => {
  await signedOut(page);
});

const composer = (page: Page) => page.getByRole('textbox', { name: 'Ask about your finances...' });
const log = (page: Page) => page.getByRole('log');
/** What the bubbles show, without the live regions that repeat it for screen readers. */
const said = (page: Page) => log(page).locator('.chat-bubble > :not([aria-live])');
const history = (page: Page) => page.getByRole('complementary', { name: 'Conversation history' });

async function openChat(page: Page, query = '') {
  await page.goto(`${app.origin}/ai/budget-helper${query}`);
  await expect(page.locator('h1#surface-heading')).toHaveText('Budget Helper');
}

async function ask(page: Page, text: string) {
  await expect(composer(page)).toBeEnabled();
  await composer(page).fill(text);
  await composer(page).press('Enter');
}

async function expenses(merchant: string) {
  const { value } = await call(app, 'get_expenses', { year: now.getFullYear(), month: now.getMonth() + 1 });
  return (value as { merchant: string; amount_cents: number }[]).filter((e) => e.merchant === merchant);
}

/** Opens the conversation the first message started, from the history, then reloads it. */
async function reopen(page: Page, title: string) {
  await history(page).getByRole('button', { name: new RegExp(title) }).click();
  await expect(page).toHaveURL(/conversation=\d+/);
  await page.reload();
  await expect(page.locator('h1#surface-heading')).toHaveText('Budget Helper');
}

test('a streamed answer, then a proposed expense confirmed once and shown handled after a reload', async ({ page }) => {
  await openChat(page);
  await expect(page.getByRole('heading', { name: 'Ask about your budget, your spending, or your accounts.' })).toBeVisible();

  await ask(page, 'How am I tracking this month?');
  // The answer arrives piece by piece: plain text while it streams, with the composer busy. A busy
  // machine may paint two pieces at once, so only the start of the text is certain.
  const answer = log(page).locator('.chat-bubble--assistant').first();
  await expect(answer.locator('.chat-bubble__plain')).toHaveText(/^You are on \*\*track\*\* this month\./);
  await expect(composer(page)).toBeDisabled();
  // Finished, it is Markdown.
  await expect(answer.locator('.chat-md')).toHaveText('You are on track this month. Groceries are at 40% of their target.');
  await expect(answer.locator('strong')).toHaveText('track');
  await expect(composer(page)).toBeEnabled();
  await expect(page.getByText(/^Based on your data through /)).toBeVisible();

  await ask(page, 'I spent 42.50 at Metro on groceries');
  const card = log(page).getByRole('region', { name: 'Add an expense' });
  await expect(card).toBeVisible();
  // Rows from the parameters; the model's label only as a caption, its figures nowhere.
  await expect(card).toContainText('Add groceries');
  await expect(card).toContainText('$42.50');
  await expect(card).not.toContainText('9,999');
  await expect(card).toContainText('Metro');
  await expect(card).toContainText('Groceries');
  await expect(card).not.toContainText('```');
  const confirm = card.getByRole('button', { name: 'Add it' });
  await confirm.click();
  await expect(said(page).getByText('Done. $42.50 expense added for Metro.')).toBeVisible();
  await expect(confirm).toBeDisabled();
  await expect(card.getByRole('button', { name: 'Cancel' })).toBeDisabled();
  expect(await expenses('Metro')).toHaveLength(1);

  await reopen(page, 'How am I tracking this month');
  const again = log(page).getByRole('region', { name: 'Add an expense' });
  await expect(again).toContainText("You've already answered this one.");
  await expect(again.getByRole('button', { name: 'Add it' })).toBeDisabled();
  await expect(said(page).getByText('Done. $42.50 expense added for Metro.')).toBeVisible();
  expect(await expenses('Metro')).toHaveLength(1);
});

test('a cancelled proposal changes nothing and stays answered', async ({ page }) => {
  await openChat(page);
  await ask(page, 'Add my coffee please');
  const card = log(page).getByRole('region', { name: 'Add an expense' });
  await expect(card).toContainText('$5.75');
  await card.getByRole('button', { name: 'Cancel' }).click();
  await expect(said(page).getByText('Action cancelled.')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Add it' })).toBeDisabled();
  expect(await expenses('Café Olimpico')).toHaveLength(0);

  await reopen(page, 'Add my coffee please');
  const again = log(page).getByRole('region', { name: 'Add an expense' });
  await expect(again.getByRole('button', { name: 'Add it' })).toBeDisabled();
  await expect(said(page).getByText('The user cancelled that action')).toBeVisible();
  expect(await expenses('Café Olimpico')).toHaveLength(0);
});

test('raw HTML, script links and remote images in an answer stay inert', async ({ page }) => {
  await openChat(page);
  bedrock.requests = [];
  await ask(page, 'Show me something unsafe');
  const answer = log(page).locator('.chat-bubble--assistant').last();
  await expect(answer).toContainText('the docs');
  await expect(composer(page)).toBeEnabled();
  await expect(answer).toContainText('<img src=x onerror="window.__pwned=1">');
  await expect(answer).toContainText('click me');
  await expect(answer).toContainText('tracker');
  await expect(answer.locator('img')).toHaveCount(0);
  await expect(answer.locator('a')).toHaveCount(1);
  await expect(answer.getByRole('link', { name: 'the docs' })).toHaveAttribute('href', 'https://example.com/help');
  await answer.locator('.chat-md').getByText('click me').click();
  expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  expect(bedrock.requests.filter((r) => r.includes('pixel'))).toEqual([]);
});

test('a send that fails after part of the answer shows the failure, not a spinner', async ({ page }) => {
  await openChat(page);
  await ask(page, 'Please break now');
  await expect(said(page).getByText("Sorry, I couldn't process your request. Please try again.")).toBeVisible();
  await expect(said(page).getByText('Your spending so far looks')).toBeVisible();
  await expect(page.getByRole('status', { name: 'Assistant is thinking' })).toHaveCount(0);
  await expect(composer(page)).toBeEnabled();
  // The refused send is the browser's one expected failed request.
  app.allowProblems((p) => p.includes('status of 400'));
});

test('a picked file goes with each message; a dismissed dialog keeps it; a refused one says why', async ({ page }) => {
  await openChat(page);
  const attach = page.getByRole('button', { name: 'Attach a file' });
  const chip = page.locator('.chat-chip');
  await attach.click();
  await expect(chip.locator('.chat-chip__stem')).toHaveText('report.final');
  await expect(chip.locator('.chat-chip__ext')).toHaveText('.csv');
  await expect(chip.locator('.chat-chip__name')).toHaveAttribute('title', 'report.final.csv');

  bedrock.lastTurnBlocks = [];
  await ask(page, 'What is in this file?');
  await expect(said(page).getByText('Hello.')).toBeVisible();
  expect(bedrock.lastTurnBlocks).toEqual([['document', 'text']]);
  await expect(chip).toBeVisible();

  await attach.click();
  await expect(attach).toBeEnabled();
  await expect(chip.locator('.chat-chip__stem')).toHaveText('report.final');
  await attach.click();
  await expect(page.getByText('That file is empty. Pick another one.')).toBeVisible();
  await expect(chip).toHaveCount(0);
  // The refused check is the browser's one expected failed request.
  app.allowProblems((p) => p.includes('status of 400'));
});

test('Control-K opens the quick chat, which keeps its conversation while the frame stays', async ({ page }) => {
  await page.goto(`${app.origin}/spending/budget`);
  await expect(page.locator('h1#surface-heading')).toHaveText('Budget');
  await page.keyboard.press('Control+k');
  const panel = page.getByRole('dialog', { name: 'Quick chat' });
  await expect(panel).toContainText('Chatting with Budget Helper');
  await expect(panel).toContainText('Try one of these');
  const field = panel.getByRole('textbox', { name: 'Ask about your money…' });
  await expect(field).toBeFocused();
  await field.fill('Just say hello');
  await field.press('Enter');
  await expect(panel.locator('.chat-bubble--assistant .chat-md')).toHaveText('Hello.');
  await expect(panel).not.toContainText('Try one of these');
  await expectNoSeriousAxeViolations(page);

  // Control-K from inside the field closes it; opening again shows the same exchange.
  await field.press('Control+k');
  await expect(panel).toHaveCount(0);
  await page.keyboard.press('Control+k');
  await expect(panel.locator('.chat-bubble--user')).toHaveText('Just say hello');
  await expect(panel.locator('.chat-bubble--assistant .chat-md')).toHaveText('Hello.');

  await panel.getByRole('link', { name: 'Open the full chat' }).click();
  await expect(panel).toHaveCount(0);
  await expect(page).toHaveURL(/\/ai\/budget-helper$/);
});

// Two questions, a reload and four accessibility passes: on two cores a look takes up to 90 s.
testInEveryLook(
  'the chat reads well',
  180_000,
  async (page, language, theme) => {
    await openChat(page);
    await ask(page, 'How am I tracking this month?');
    await expect(composer(page)).toBeEnabled({ timeout: 10_000 });
    await ask(page, 'Add Metro groceries');
    await expect(log(page).getByRole('region', { name: 'Add an expense' })).toBeVisible();
    await history(page).getByRole('button', { name: /How am I tracking/ }).first().click();
    await expect(page).toHaveURL(/conversation=\d+/);
    const address = new URL(page.url());

    await page.evaluate(
      ({ l, t }) => {
        localStorage.setItem('language', l);
        localStorage.setItem('theme', t);
      },
      { l: language, t: theme },
    );
    await page.goto(address.toString());
    await expect(page.locator('html')).toHaveClass(theme);
    await expect(page.locator('.chat-card')).toBeVisible();
    await expect(page.locator('.chat-composer__input')).toBeEnabled();
    await page.screenshot({ path: test.info().outputPath(`chat-${language}-${theme}.png`) });
    await expectNoSeriousAxeViolations(page);
    await page.keyboard.press('Control+k');
    await expect(page.getByRole('dialog')).toBeVisible();
    await page.waitForTimeout(150);
    await page.screenshot({ path: test.info().outputPath(`quick-chat-${language}-${theme}.png`) });
    await expectNoSeriousAxeViolations(page);
    await page.keyboard.press('Escape');
    await page.goto(`${app.origin}/ai/budget-helper`);
    await expect(page.locator('.chat-starters')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`new-chat-${language}-${theme}.png`) });
    await expectNoSeriousAxeViolations(page);

    await page.goto(`${app.origin}/ai`);
    await page.screenshot({ path: test.info().outputPath(`agents-${language}-${theme}.png`) });
    await expectNoSeriousAxeViolations(page);
  },
  { setsLook: true },
);
