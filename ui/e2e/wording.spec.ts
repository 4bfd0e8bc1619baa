import { expect, test, type Page } from '@playwright/test';
import { startApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, must, passGuards } from './support/backend';
import { prepareLook, startsIn, useSpecApp } from './support/spec';

// Texts that follow the household's data and the interface language, against the real backend:
// a household that set up the starter budget in French (three finished months of rent, groceries
// and outings, six months and a fifth of them in chequing, a rent on the first of each month) sees
// its figures the French way, its rent counted as essential, and its dates in French; Retirement
// says what its spending figure counts when only this month has expenses. Each touched screen is
// looked at in French dark at 900 px and English light at 1280 px, with the axe check.

/** "YYYY-MM-15" of the month `back` months before the current UTC month. */
function completedMonth(back: number): string {
  const now = new Date();
  return new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - back, 15)).toISOString().slice(0, 10);
}

/** Today's local date, "YYYY-MM-DD". */
function localToday(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

const app = useSpecApp({ seed: household });

async function household() {
  await must(app, 'apply_system_template', { template_id: 'canadian-starter', locale: 'fr' });
  const categories = await must<{ id: number; name: string }[]>(app, 'get_all_budget_categories');
  const named = (name: string) => categories.find((c) => c.name === name)!.id;
  const chequing = await must<{ id: number }>(app, 'create_account', {
    name: 'Compte courant',
    institution: 'Caisse',
    account_type: 'chequing',
    currency: 'CAD',
  });
  await must(app, 'update_account_balance', { id: chequing.id, balance_cents: 1_240_000 });
  for (const back of [1, 2, 3]) {
    for (const [category, cents] of [
      ['Loyer / Hypothèque', 150_000],
      ['Épicerie', 30_000],
      ['Restaurants et sorties', 20_000],
    ] as const) {
      await must(app, 'create_expense', {
        merchant: category,
        amount_cents: cents,
        budget_category_id: named(category),
        date: completedMonth(back),
        account_id: null,
      });
    }
  }
  // One expense this month, linked to no account, to be offered for deletion.
  await must(app, 'create_expense', {
    merchant: 'Boulangerie',
    amount_cents: 1_500,
    budget_category_id: named('Épicerie'),
    date: localToday(),
    account_id: null,
  });
  await must(app, 'create_recurring_template', {
    merchant: 'Loyer',
    amount_cents: 150_000,
    budget_category_id: named('Loyer / Hypothèque'),
    day_of_month: 1,
  });
}

const main = (page: Page) => page.locator('#surface-main');

test('in French: months of savings with a decimal comma, rent as essential, the first of the month', async ({ page }) => {
  await startsIn(page, 'fr', 'light');
  await page.goto(`${app.origin}/`);
  await expect(main(page)).toContainText('6,2 mois');
  await expect(main(page)).not.toContainText('6.2 mois');

  await page.goto(`${app.origin}/wealth/where-to-put-your-money`);
  const flexible = main(page).locator('.where-categories');
  await expect(flexible).toContainText('Épicerie');
  await expect(flexible).toContainText('Restaurants et sorties');
  await expect(flexible).not.toContainText('Loyer');

  await page.goto(`${app.origin}/spending/recurring`);
  await expect(main(page).getByRole('row', { name: 'Ouvrir Loyer' })).toContainText('Le 1er de chaque mois');

  // The month still going, named mid-line in the chart's table.
  await page.goto(`${app.origin}/insights/trends`);
  await expect(main(page)).toContainText('(en cours)');
  await expect(main(page)).not.toContainText('(En cours)');
});

test('a date is shown in the interface language and read the French way', async ({ page }) => {
  for (const [language, shown] of [
    ['fr', '17 déc. 2026'],
    ['en', 'Dec 17, 2026'],
  ] as const) {
    await startsIn(page, language, 'light');
    await page.goto(`${app.origin}/spending/transactions`);
    await main(page).getByRole('button', { name: language === 'fr' ? 'Ajouter une dépense' : 'Add expense' }).first().click();
    const dialog = page.getByRole('dialog');
    const date = dialog.getByRole('combobox', { name: 'Date' });
    await date.fill('17 déc. 2026');
    await date.press('Tab');
    await expect(date).toHaveValue(shown);
    await expect(dialog.getByRole('alert')).toHaveCount(0);
    await date.fill('17 décembre');
    await date.press('Tab');
    await expect(dialog.getByRole('alert')).toHaveText(
      language === 'fr'
        ? 'Tapez la date sous la forme 2026-01-05 ou 5 janv. 2026.'
        : 'Type the date as 2026-01-05 or Jan 5, 2026.',
    );
    await page.keyboard.press('Escape');
  }
});

const LOOKS = [
  { language: 'fr', theme: 'dark', width: 900 },
  { language: 'en', theme: 'light', width: 1280 },
] as const;

// One test per look, side by side on the workers, each on a backend of its own.
test.describe(() => {
  test.describe.configure({ mode: 'parallel' });
  for (const { language, theme, width } of LOOKS) {
    test(`the touched screens in ${language === 'fr' ? 'French' : 'English'} ${theme} at ${width} px`, async ({ page }) => {
      test.setTimeout(150_000);
      // Tall enough for each screen to show whole.
      await page.setViewportSize({ width, height: 1800 });
      await startsIn(page, language, theme);
      const shot = async (name: string) => {
        await page.screenshot({ path: test.info().outputPath(`${name}-${language}-${theme}-${width}.png`), fullPage: true });
        await expectNoSeriousAxeViolations(page);
      };
      for (const [address, name] of [
        ['/', 'today'],
        ['/spending/recurring', 'recurring'],
        ['/wealth/where-to-put-your-money', 'where'],
        ['/insights/trends', 'trends'],
        ['/insights/year-summary', 'year-summary'],
      ] as const) {
        await page.goto(app.origin + address);
        await expect(main(page).getByRole('heading', { level: 1 })).toBeVisible();
        await expect(main(page).locator('.ui-skeleton')).toHaveCount(0);
        await shot(name);
      }

      await page.goto(`${app.origin}/spending/transactions`);
      await main(page).getByRole('button', { name: language === 'fr' ? 'Ajouter une dépense' : 'Add expense' }).first().click();
      await expect(page.getByRole('dialog')).toBeVisible();
      await shot('expense-dialog');
      await page.keyboard.press('Escape');
      await main(page)
        .getByRole('checkbox', { name: language === 'fr' ? 'Sélectionner la dépense « Boulangerie »' : 'Select expense “Boulangerie”' })
        .check();
      await main(page)
        .locator('.ui-bulk-bar')
        .getByRole('button', { name: language === 'fr' ? 'Supprimer' : 'Delete' })
        .click();
      await expect(page.getByRole('alertdialog')).toContainText(
        language === 'fr' ? 'Elle n’est liée à aucun compte' : "It isn't linked to an account",
      );
      await shot('delete-expense');
      await page.keyboard.press('Escape');

      // The browser shell of these tests has no file dialog: a restore says so at once.
      await page.goto(app.origin + '/settings/ai-provider?section=data');
      const restore = page.getByRole('region', { name: language === 'fr' ? 'Restauration' : 'Restore' });
      await restore.getByRole('button', { name: language === 'fr' ? 'Restaurer à partir d’une sauvegarde' : 'Restore from a backup' }).click();
      await expect(restore.getByRole('status')).toBeVisible();
      await expect(page.getByRole('dialog')).toHaveCount(0);
      await restore.scrollIntoViewIfNeeded();
      await shot('restore');
    });
  }
});

test('retirement says what its spending counts while only this month has expenses', async ({ browser }) => {
  test.setTimeout(120_000);
  const fresh = await startApp();
  try {
    await passGuards(fresh);
    const account = (await call(fresh, 'create_account', {
      name: 'Chequing',
      institution: 'Bank',
      account_type: 'chequing',
      currency: 'CAD',
    })).value as { id: number };
    expect((await call(fresh, 'update_account_balance', { id: account.id, balance_cents: 500_000 })).ok).toBe(true);
    const group = (await call(fresh, 'create_budget_group', { name: 'Fun' })).value as { id: number };
    const category = (await call(fresh, 'create_budget_category', { group_id: group.id, name: 'Dining', target_cents: 10_000 }))
      .value as { id: number };
    const today = localToday();
    const spent = await call(fresh, 'create_expense', {
      merchant: 'Bistro',
      amount_cents: 4_500,
      budget_category_id: category.id,
      date: today,
      account_id: null,
    });
    expect(spent.ok).toBe(true);
    expect((await call(fresh, 'set_retirement_age_override', { years: 40 })).ok).toBe(true);

    for (const { language, theme, width } of LOOKS) {
      const context = await browser.newContext({ viewport: { width, height: 1400 } });
      const look = await context.newPage();
      await prepareLook(look, fresh.token, language, theme);
      await look.goto(`${fresh.origin}/insights/retirement`);
      const note = look.locator('#surface-main').locator('.ui-alert--caution').first();
      await expect(note).toContainText(
        language === 'fr'
          ? 'la moyenne mensuelle de vos 12 derniers mois complets'
          : 'the monthly average of your last 12 complete months',
      );
      await expect(note).not.toContainText(language === 'fr' ? 'Aucune dépense inscrite' : 'No expenses recorded');
      await look.screenshot({ path: test.info().outputPath(`retirement-${language}-${theme}-${width}.png`), fullPage: true });
      await expectNoSeriousAxeViolations(look);
      await context.close();
    }
  } finally {
    await fresh.stop();
  }
});
