import { expect, test, type Page } from '@playwright/test';
import { must, seedAccount, seedBudgetGroup } from './support/backend';
import { prepareLook, useSpecApp, type Language, type Theme } from './support/spec';

// Large figures in narrow windows (the tests run in order: the set-up's starter budget first): the largest amount a field takes (twelve digits) on every card
// it reaches, in French at 800 px and at the other two looks; the projection's month labels; the
// year-to-date card's category names; the starter budget's field beside its refusal; the month's
// over-budget card.

const LARGEST = 99_999_999_999_999; // 999,999,999,999.99

const app = useSpecApp({
  onboarded: false,
  seed: async (started) => {
    const now = new Date();
    const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
    const ids = await seedBudgetGroup(started, 'Housing', { 'Rent / Mortgage': 200_000, Groceries: 60_000 });
    await seedAccount(started, { name: 'Everyday chequing', institution: 'Coast Bank', balance_cents: LARGEST });
    await seedAccount(started, { name: 'US savings', institution: 'Coast Bank', currency: 'USD', balance_cents: 456_789 });
    await seedAccount(started, { name: 'Card', institution: 'Coast Bank', account_type: 'credit_card', balance_cents: -LARGEST });
    await must(started, 'create_asset', { name: 'House', asset_type: 'real_estate', value_cents: LARGEST });
    // The month's spending comes to the largest amount too.
    for (const [merchant, amount_cents, category] of [
      ['Landlord', 250_000, 'Rent / Mortgage'],
      ['Market', LARGEST - 250_000, 'Groceries'],
    ] as const) {
      await must(started, 'create_expense', { merchant, amount_cents, budget_category_id: ids[category], date: `${month}-01`, account_id: null });
    }
    await must(started, 'record_net_worth_snapshot');
  },
});

type Look = [Language, Theme, number];
const LOOKS: Look[] = [
  ['fr', 'light', 800],
  ['fr', 'dark', 900],
  ['en', 'light', 1280],
];

async function open(page: Page, [language, theme, width]: Look, path: string) {
  await page.setViewportSize({ width, height: 900 });
  await prepareLook(page, app.token, language, theme);
  await page.goto(`${app.origin}${path}`);
  await expect(page.locator('#surface-main .ui-skeleton')).toHaveCount(0);
}

/** Figures whose text runs out of their card or into another figure of the same card. */
function collisions(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const textBox = (el: Element) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return range.getBoundingClientRect();
    };
    const found: string[] = [];
    for (const card of document.querySelectorAll('#surface-main .ui-card')) {
      const edge = card.getBoundingClientRect();
      const name = card.querySelector('h2, h3, .ui-card__title')?.textContent ?? 'a card';
      const figures = [...card.querySelectorAll('.ui-money')]
        .filter((el) => !el.parentElement?.closest('.ui-money'))
        .map((el) => ({ text: el.textContent ?? '', box: textBox(el) }));
      for (const { text, box } of figures) {
        if (box.width > 0 && (box.left < edge.left - 0.5 || box.right > edge.right + 0.5)) found.push(`${name}: ${text} runs out of its card`);
      }
      figures.forEach((a, i) =>
        figures.slice(i + 1).forEach((b) => {
          const x = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
          const y = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
          if (x > 0.5 && y > 0.5) found.push(`${name}: ${a.text} runs into ${b.text}`);
        }),
      );
    }
    return found;
  });
}

test('a refused starter target keeps its field’s width, the reason on the line under it', async ({ page }) => {
  await open(page, ['fr', 'light', 800], '/onboarding');
  const starter = page.locator('.onboarding__starter');
  for (let step = 0; step < 6 && !(await starter.isVisible()); step++) {
    const skip = page.getByRole('button', { name: 'Passer pour l’instant' });
    await (await skip.isVisible() ? skip : page.getByRole('button', { name: 'Suivant' })).click();
    await page.waitForTimeout(300);
  }
  const field = starter.locator('.onboarding__starter-input').first();
  await field.locator('input').fill('12,345');
  await expect(starter.locator('.ui-field__error').first()).toBeVisible();
  expect((await field.boundingBox())!.width).toBeGreaterThanOrEqual(125);
  const row = starter.locator('.onboarding__starter-row').first();
  const [rowBox, errorBox] = [await row.boundingBox(), await starter.locator('.ui-field__error').first().boundingBox()];
  expect(errorBox!.y).toBeGreaterThan((await field.boundingBox())!.y);
  expect(errorBox!.x + errorBox!.width).toBeLessThanOrEqual(rowBox!.x + rowBox!.width + 0.5);
});

for (const look of LOOKS) {
  test(`the largest amounts stay inside their cards and apart (${look.join(', ')} px)`, async ({ page }) => {
    test.setTimeout(120_000);
    await must(app, 'complete_onboarding');
    for (const path of ['/', '/wealth/net-worth', '/wealth/accounts', '/wealth/assets', '/spending/budget', '/spending/income', '/insights/year-summary']) {
      await open(page, look, path);
      await expect(page.locator('#surface-main .ui-card .ui-money').first()).toBeVisible();
      expect(await collisions(page), path).toEqual([]);
    }
  });
}

test('the projection’s month labels never run into each other', async ({ page }) => {
  await must(app, 'complete_onboarding');
  for (const look of LOOKS) {
    await open(page, look, '/insights/projection');
    const chart = page.locator('.projection-chart svg');
    await expect(chart).toBeVisible();
    // Every horizon, from six months to twenty years.
    for (const range of await page.locator('.ui-pill-tabs').first().getByRole('button').all()) {
      await range.click();
      await expect(range).toHaveAttribute('aria-pressed', 'true');
      const boxes = await page.locator('.projection-chart__month').evaluateAll((labels) =>
        labels.map((label) => {
          const box = label.getBoundingClientRect();
          return { text: label.textContent, left: box.left, right: box.right };
        }),
      );
      expect(boxes.length, look.join()).toBeGreaterThan(1);
      for (let i = 1; i < boxes.length; i++) {
        // A clear gap: labels a few pixels apart read as one run of text, and other fonts are wider.
        expect(boxes[i]!.left - boxes[i - 1]!.right, `${look.join()}: ${boxes[i - 1]!.text} and ${boxes[i]!.text}`).toBeGreaterThanOrEqual(8);
      }
    }
  }
});

test('the year-to-date card shows whole category names, and the month’s card says when it is over budget', async ({ page }) => {
  await must(app, 'complete_onboarding');
  for (const look of LOOKS) {
    await open(page, look, '/');
    const names = page.locator('.today-ytd .today-list__name');
    await expect(names.first()).toBeVisible();
    const cut = await names.evaluateAll((all) => all.filter((n) => n.scrollWidth > n.clientWidth + 1).map((n) => n.textContent));
    expect(cut, look.join()).toEqual([]);
    await expect(page.locator('.today-ytd')).toContainText('Rent / Mortgage');
    const over = look[0] === 'fr' ? ['Budget dépassé', 'Reste du budget'] : ['Over budget', 'Left in budget'];
    await expect(page.getByRole('heading', { name: over[0] })).toBeVisible();
    await expect(page.getByRole('heading', { name: over[1] })).toHaveCount(0);
  }
});

