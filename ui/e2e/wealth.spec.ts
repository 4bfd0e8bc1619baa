import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The accounts, assets and net-worth screens against the real backend, on a fresh profile: a
// chequing account and a credit card typed in with their balances, net worth and its breakdown
// following them, an asset added and revalued, the refusal to delete an account a project draws
// on, the history's periods, hidden amounts, and the three screens in both languages and themes.

/** Refusals a step provokes on purpose; the browser logs each as a failed resource. */
let refusalsExpected = 0;

const app = useSpecApp({
  ignore: (problem) => {
    if (refusalsExpected === 0 || !problem.includes('status of 400')) return false;
    refusalsExpected--;
    return true;
  },
});

test.beforeEach(() => {
  refusalsExpected = 0;
});

const main = (page: Page) => page.locator('#surface-main');

async function ok(name: string, args?: Record<string, unknown>) {
  const answer = await call(app, name, args);
  expect(answer.ok, `${name}: ${JSON.stringify(answer.value)}`).toBe(true);
  return answer.value as { id: number };
}

/** Today's local date, "YYYY-MM-DD". */
function today(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * Types over an amount field that holds a value: the field shows its editing text once focused, so
 * the text is replaced only after that.
 */
async function retype(field: ReturnType<Page['getByLabel']>, text: string) {
  await field.click();
  await field.fill(text);
}

async function chooseType(page: Page, dialog: ReturnType<Page['getByRole']>, option: string) {
  await dialog.getByLabel('Type').click();
  const listbox = page.getByRole('listbox');
  await expect(listbox).toBeVisible();
  await listbox.getByRole('option', { name: option, exact: true }).click();
  await expect(listbox).toBeHidden();
}

test('accounts and assets move net worth; a project keeps its account', async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto(`${app.origin}/wealth/accounts`);
  await expect(main(page).getByRole('heading', { name: 'No accounts yet' })).toBeVisible();

  // A name is asked for beside its field; Escape leaves without saving.
  await main(page).getByRole('button', { name: 'Add account' }).first().click();
  let dialog = page.getByRole('dialog', { name: 'Add account' });
  await dialog.getByRole('button', { name: 'Save account' }).click();
  await expect(dialog.getByText('Give the account a name.')).toBeVisible();
  await expect(dialog.getByText('Enter the institution.')).toBeVisible();
  await dialog.getByLabel('Name').fill('Everyday');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  expect((await call(app, 'get_accounts')).value).toEqual([]);

  // A chequing account with its balance, saved with Enter.
  await main(page).getByRole('button', { name: 'Add account' }).first().click();
  dialog = page.getByRole('dialog', { name: 'Add account' });
  await dialog.getByLabel('Name').fill('Everyday');
  await dialog.getByLabel('Institution').fill('Coast Bank');
  await dialog.getByLabel('Balance').fill('2500');
  await dialog.getByLabel('Balance').press('Enter');
  await expect(dialog).toBeHidden();
  const table = main(page).getByRole('table', { name: 'Accounts' });
  const everyday = table.getByRole('row', { name: 'Edit Everyday' });
  await expect(everyday).toContainText('$2,500.00');

  // A credit card: the form says the balance is what the card owes.
  await main(page).getByRole('button', { name: 'Add account' }).first().click();
  dialog = page.getByRole('dialog', { name: 'Add account' });
  await dialog.getByLabel('Name').fill('Visa');
  await dialog.getByLabel('Institution').fill('Coast Bank');
  await chooseType(page, dialog, 'Credit card');
  await expect(dialog.getByText('Enter what you owe on the card.', { exact: false })).toBeVisible();
  await dialog.getByLabel('Amount owed').fill('400');
  await dialog.getByLabel('Amount owed').press('Enter');
  await expect(dialog).toBeHidden();
  await expect(table.getByRole('rowgroup').filter({ hasText: 'Liabilities' })).toContainText('Visa');
  const position = main(page).locator('.accounts-summary');
  await expect(position).toContainText('Assets$2,500.00');
  await expect(position).toContainText('Debts$400.00');
  await expect(position).toContainText('Position in CAD$2,100.00');

  // The balance set outright; Escape first leaves it as it was.
  await everyday.getByRole('button', { name: 'Edit Everyday' }).click();
  dialog = page.getByRole('dialog', { name: 'Edit account' });
  await retype(dialog.getByLabel('Balance'), '3000');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  await expect(everyday).toContainText('$2,500.00');
  await everyday.click();
  dialog = page.getByRole('dialog', { name: 'Edit account' });
  await retype(dialog.getByLabel('Balance'), '3000');
  await dialog.getByLabel('Balance').press('Enter');
  await expect(dialog).toBeHidden();
  await expect(everyday).toContainText('$3,000.00');

  // Net worth and its breakdown follow.
  await main(page).getByRole('link', { name: 'View net worth' }).click();
  await expect(page).toHaveURL(/\/wealth\/net-worth/);
  const summary = main(page).locator('.net-worth-summary');
  await expect(summary).toContainText('Net worth$2,600.00');
  const breakdown = main(page).getByRole('table', { name: /Net worth by type/ });
  await expect(breakdown.getByRole('row', { name: /Cash/ })).toContainText('$3,000.00');
  await expect(breakdown.getByRole('row', { name: /Debts/ })).toContainText('-$400.00');

  // An asset, then revalued.
  await page.goto(`${app.origin}/wealth/assets`);
  await expect(main(page).getByRole('heading', { name: 'No assets yet' })).toBeVisible();
  await main(page).getByRole('button', { name: 'Add asset' }).first().click();
  dialog = page.getByRole('dialog', { name: 'Add asset' });
  await dialog.getByLabel('Name').fill('Family home');
  await dialog.getByLabel('Name').press('Enter');
  await expect(dialog.getByText("Enter what it's worth")).toBeVisible();
  await dialog.getByLabel('Estimated value').fill('500000');
  await dialog.getByLabel('Estimated value').press('Enter');
  await expect(dialog).toBeHidden();
  const home = main(page).getByRole('row', { name: 'Edit Family home' });
  await expect(home).toContainText('Real estate');
  await expect(home).toContainText('$500,000.00');
  await home.click();
  dialog = page.getByRole('dialog', { name: 'Edit asset' });
  await retype(dialog.getByLabel('Estimated value'), '550000');
  await dialog.getByLabel('Estimated value').press('Enter');
  await expect(dialog).toBeHidden();
  await expect(home).toContainText('$550,000.00');
  const revalued = (await call(app, 'get_assets')).value as { value_cents: number }[];
  expect(revalued.map((a) => a.value_cents)).toEqual([55_000_000]);

  await main(page).getByRole('link', { name: 'View net worth' }).click();
  await expect(summary).toContainText('Net worth$552,600.00');
  await expect(breakdown.getByRole('row', { name: /Real estate/ })).toContainText('$550,000.00');
  await expect(breakdown.getByRole('row').nth(1)).toContainText('Real estate');

  // The history starts on one year and switches periods; each period is asked of the backend.
  const periods = main(page).getByRole('group', { name: 'Net worth over time' });
  await expect(periods.getByRole('button', { name: '1Y' })).toHaveAttribute('aria-pressed', 'true');
  for (const [label, period] of [
    ['6M', '6m'],
    ['All', 'all'],
    ['1Y', '1y'],
  ] as const) {
    // One year was read when the screen opened; going back to it may come from the cache.
    const asked =
      period === '1y'
        ? null
        : page.waitForRequest(
            (r) => r.url().endsWith('/get_net_worth_history') && JSON.parse(r.postData() ?? '{}').period === period,
          );
    await periods.getByRole('button', { name: label }).click();
    await asked;
    await expect(periods.getByRole('button', { name: label })).toHaveAttribute('aria-pressed', 'true');
    await expect(main(page).getByRole('table', { name: 'Net worth over time' }).getByRole('row')).toHaveCount(2);
  }

  // Hidden amounts show no figure.
  await page.getByRole('button', { name: 'Hide values' }).click();
  await expect(summary).not.toContainText('552');
  await expect(breakdown).not.toContainText('550');
  await page.getByRole('button', { name: 'Show values' }).click();

  // A project draws on the chequing account: the account shows it, and its delete is refused in words.
  const project = await ok('create_project', { name: 'Canoe', target_cents: 100_000 });
  await ok('create_project_contribution', { project_id: project.id, account_id: 1, amount_cents: 20_000, date: today() });
  await page.goto(`${app.origin}/wealth/accounts`);
  await expect(everyday).toContainText('$200.00 set aside for projects');
  await everyday.getByRole('button', { name: 'Show account breakdown: Everyday' }).click();
  const shares = everyday.getByRole('list', { name: 'How this account is shared between projects' });
  await expect(shares.getByRole('listitem')).toHaveCount(2);
  await expect(shares.getByRole('listitem').first()).toContainText('Canoe$200.00');
  await expect(shares.getByRole('listitem').last()).toContainText('Not set aside$2,800.00');

  await everyday.getByRole('button', { name: 'Delete Everyday' }).click();
  const confirm = page.getByRole('alertdialog', { name: 'Delete account' });
  refusalsExpected = 1;
  await confirm.getByRole('button', { name: 'Delete account' }).click();
  await expect(confirm).toBeHidden();
  await expect(main(page).getByRole('alert')).toContainText(
    'This account still holds money set aside for: Canoe. Delete those contributions first.',
  );
  await expect(everyday).toBeVisible();
  await expect.poll(() => refusalsExpected).toBe(0);

  // The card can go.
  await table.getByRole('row', { name: 'Edit Visa' }).getByRole('button', { name: 'Delete Visa' }).click();
  await page.getByRole('alertdialog', { name: 'Delete account' }).getByRole('button', { name: 'Delete account' }).click();
  await expect(table.getByRole('row', { name: 'Edit Visa' })).toHaveCount(0);
  expect(((await call(app, 'get_accounts')).value as unknown[]).length).toBe(1);
});

testInEveryLook('the wealth screens', 90_000, async (page, language, theme) => {
  // An account and an asset of each kind the screens show apart.
  const a = await ok('create_account', { name: 'Everyday', institution: 'Coast Bank', account_type: 'chequing', currency: 'CAD' });
  await ok('update_account_balance', { id: a.id, balance_cents: 300_000 });
  await ok('create_asset', { name: 'Family home', asset_type: 'real_estate', value_cents: 55_000_000 });
  const tfsa = await ok('create_account', { name: 'Brokerage', institution: 'Harbour Trust', account_type: 'tfsa', currency: 'USD' });
  await ok('update_account_balance', { id: tfsa.id, balance_cents: 1_250_000 });
  const card = await ok('create_account', { name: 'Travel card', institution: 'Harbour Trust', account_type: 'credit_card', currency: 'CAD' });
  await ok('update_account_balance', { id: card.id, balance_cents: -82_050 });
  await ok('create_asset', { name: 'Hatchback', asset_type: 'vehicle', value_cents: 1_400_000 });
  await page.setViewportSize({ width: 1280, height: 1100 });
  for (const screen of ['accounts', 'assets', 'net-worth']) {
    await page.goto(`${app.origin}/wealth/${screen}`);
    await expect(main(page).locator('table').first()).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`${screen}-${language}-${theme}.png`), fullPage: true });
    await expectNoSeriousAxeViolations(page);
    if (screen !== 'net-worth') {
      await main(page).locator('.page-header__actions button').last().click();
      await expect(page.getByRole('dialog')).toBeVisible();
      await page.screenshot({ path: test.info().outputPath(`${screen}-form-${language}-${theme}.png`) });
      await expectNoSeriousAxeViolations(page);
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toBeHidden();
    }
  }
});
