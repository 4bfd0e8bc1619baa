import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The savings projects screen against the real backend: a project typed in (a refusal beside its
// field, Escape cancelling, Enter saving), a contribution, the suggested split of the surplus
// accepted, a picture set through the open dialog's answer, the data kept after a reload, the
// screen in both languages and themes, and the order changed by the arrows from the keyboard.

let files: string;

// A 1 x 1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

/** The first day of the month `back` months before this one, "YYYY-MM-DD". */
function monthsAgo(back: number): string {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - back, 10);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-10`;
}

async function ok(name: string, args?: Record<string, unknown>) {
  const answer = await call(app, name, args);
  expect(answer.ok, `${name}: ${JSON.stringify(answer.value)}`).toBe(true);
  return answer.value as { id: number };
}

test.beforeAll(async () => {
  files = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-projects-'));
  const picture = path.join(files, 'lake.png');
  await writeFile(picture, PNG);
  await writeFile(path.join(files, 'answers.json'), JSON.stringify([picture]));
});

const app = useSpecApp({ start: () => ({ env: { TAVIO_DIALOG_ANSWERS: path.join(files, 'answers.json') } }), seed: household });

async function household() {
  // A household past its emergency fund with a monthly surplus of $500: six months of expenses
  // in savings, and two completed months of income and spending.
  await ok('create_account', { name: 'Rainy day', institution: 'Coast Bank', account_type: 'savings', currency: 'CAD' });
  await ok('update_account_balance', { id: 1, balance_cents: 600_000 });
  await ok('create_account', { name: 'Everyday', institution: 'Coast Bank', account_type: 'chequing', currency: 'CAD' });
  const group = await ok('create_budget_group', { name: 'Living' });
  const category = await ok('create_budget_category', { group_id: group.id, name: 'Groceries', target_cents: 100_000 });
  const source = await ok('create_income_source', { name: 'Payroll', income_type: 'employment' });
  for (const back of [1, 2]) {
    await ok('create_expense', {
      merchant: 'Market',
      amount_cents: 100_000,
      budget_category_id: category.id,
      date: monthsAgo(back),
      account_id: 2,
    });
    await ok('create_income_entry', { source_id: source.id, amount_cents: 150_000, date: monthsAgo(back), account_id: 2 });
  }
}

test.afterAll(async () => {
  if (files) await rm(files, { recursive: true, force: true });
});

const main = (page: Page) => page.locator('#surface-main');

test('a project, a contribution, the split accepted and a picture', async ({ page }) => {
  test.setTimeout(90_000);
  await page.goto(`${app.origin}/wealth/projects`);
  await expect(page.getByRole('heading', { name: 'No savings projects yet' })).toBeVisible();

  // The name is refused beside its field; Escape leaves without saving.
  await main(page).getByRole('button', { name: 'Add project' }).first().click();
  let dialog = page.getByRole('dialog', { name: 'Add project' });
  await dialog.getByRole('button', { name: 'Save project' }).click();
  await expect(dialog.getByText('Give the project a name.')).toBeVisible();
  await dialog.getByLabel('Name').fill('Canoe');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  expect((await call(app, 'get_projects')).value).toEqual([]);

  // Saved with Enter.
  await main(page).getByRole('button', { name: 'Add project' }).first().click();
  dialog = page.getByRole('dialog', { name: 'Add project' });
  await dialog.getByLabel('Name').fill('  Trip to Gaspésie ');
  await dialog.getByLabel('Target amount').fill('1000');
  await dialog.getByLabel('Name').press('Enter');
  await expect(dialog).toBeHidden();
  const item = main(page).getByRole('listitem').filter({ has: page.getByRole('heading', { name: 'Trip to Gaspésie' }) });
  await expect(item).toContainText('$0.00 of $1,000.00');

  // A contribution of $200 from the chequing account.
  await item.getByRole('button', { name: 'Add contribution' }).click();
  dialog = page.getByRole('dialog', { name: 'Add contribution' });
  await dialog.getByLabel('From account').click();
  await page.getByRole('option', { name: 'Everyday – Coast Bank' }).click();
  await dialog.getByLabel('Amount').fill('200');
  await dialog.getByLabel('Amount').press('Enter');
  await expect(dialog).toBeHidden();
  await expect(item).toContainText('$200.00 of $1,000.00');

  // The suggested split: the whole $500 surplus goes to the one project.
  const split = main(page).getByRole('region', { name: 'Split your surplus' });
  await expect(split.getByLabel('Amount for Trip to Gaspésie')).toHaveValue(/500/);
  await expect(split.getByRole('button', { name: 'Confirm contributions' })).toBeDisabled();
  await split.getByLabel('From account').click();
  await page.getByRole('option', { name: 'Rainy day – Coast Bank' }).click();
  await split.getByRole('button', { name: 'Confirm contributions' }).click();
  await expect(main(page).getByRole('region', { name: /is settled/ })).toBeVisible();
  await expect(item).toContainText('$700.00 of $1,000.00');
  const suggested = (await call(app, 'get_project_contributions', { project_id: 1 })).value as { source: string }[];
  expect(suggested.map((c) => c.source).sort()).toEqual(['manual', 'suggested']);

  // A picture through the open dialog's answer.
  await item.getByRole('button', { name: 'Add an image' }).click();
  await expect(item.locator('img')).toBeVisible();
  await expect(item.getByRole('button', { name: 'Change image' })).toBeVisible();

  // Everything is still there after a reload.
  await page.reload();
  await expect(item.locator('img')).toBeVisible();
  await expect(item).toContainText('$700.00 of $1,000.00');
  await item.getByRole('button', { name: 'Expand Trip to Gaspésie' }).click();
  await expect(item.getByRole('table', { name: 'Contributions' }).getByRole('row')).toHaveCount(3);
});

// On the project, contribution, split and picture the first test left.
testInEveryLook(
  'the projects screen',
  90_000,
  async (page, language, theme) => {
    await page.goto(`${app.origin}/wealth/projects`);
    await expect(main(page).locator('.projects__item').first()).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`projects-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
    await main(page).locator('.page-header__actions button').last().click();
    await expect(page.getByRole('dialog')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`projects-form-${language}-${theme}.png`) });
    await expectNoSeriousAxeViolations(page);
    await page.keyboard.press('Escape');
    await expect(page.getByRole('dialog')).toBeHidden();
    // The split panel, reopened from the settled card.
    await main(page).locator('.projects__settled button').click();
    await expect(main(page).locator('.projects__split')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`projects-split-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
  },
  { inOrder: true },
);

test('a project moved by its arrows keeps the focus on them, at either end on its other arrow', async ({ page }) => {
  // Two more projects behind the one the first test left.
  await ok('create_project', { name: 'Canoe', target_cents: 200_000 });
  await ok('create_project', { name: 'Bike', target_cents: 50_000 });
  await page.goto(`${app.origin}/wealth/projects`);
  const names = main(page).locator('.projects__name');
  await expect(names).toHaveText(['Trip to Gaspésie', 'Canoe', 'Bike']);
  const focused = () =>
    page.evaluate(() => {
      const active = document.activeElement;
      return active && active !== document.body ? (active.getAttribute('aria-label') ?? active.textContent ?? '').trim() : 'the page';
    });

  const cases: [string, 'up' | 'down', string[], string][] = [
    // Moved within the list: the pressed arrow keeps the focus.
    ['Bike', 'up', ['Trip to Gaspésie', 'Bike', 'Canoe'], 'Move Bike up'],
    // Moved to the first place: its up arrow is disabled, so the down arrow takes the focus.
    ['Bike', 'up', ['Bike', 'Trip to Gaspésie', 'Canoe'], 'Move Bike down'],
    // And to the last place: the up arrow.
    ['Trip to Gaspésie', 'down', ['Bike', 'Canoe', 'Trip to Gaspésie'], 'Move Trip to Gaspésie up'],
  ];
  for (const [name, way, order, expected] of cases) {
    await main(page).getByRole('button', { name: `Move ${name} ${way}` }).focus();
    await page.keyboard.press('Enter');
    await expect(names).toHaveText(order);
    await expect.poll(focused).toBe(expected);
  }
  // From there the keyboard goes on.
  await page.keyboard.press('Enter');
  await expect(names).toHaveText(['Bike', 'Trip to Gaspésie', 'Canoe']);
  await expect.poll(focused).toBe('Move Trip to Gaspésie up');
  await expectNoSeriousAxeViolations(page);
});
