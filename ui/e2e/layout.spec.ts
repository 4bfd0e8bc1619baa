import { expect, test, type Page } from '@playwright/test';
import { call } from './support/backend';
import { prepareLook, useSpecApp, type Language } from './support/spec';

// The frame's layout from a wide window down to 800 px, against a profile with months of spending,
// large incomes and a debt: no page scrolls past its last visible content (the charts' tables for
// screen readers take no room), the month navigator stays whole, the rail folds to its icons in a
// narrow window, and no amount runs out of its card.

const app = useSpecApp({ seed });

function monthsAgo(back: number): string {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - back, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}

async function ok<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { ok: done, value } = await call(app, cmd, args);
  if (!done) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  return value as T;
}

async function seed() {
  const chequing = await ok<{ id: number }>('create_account', {
    name: 'Everyday', institution: 'Coast Bank', account_type: 'chequing', currency: 'CAD',
  });
  await ok('update_account_balance', { id: chequing.id, balance_cents: 12_345_678 });
  const card = await ok<{ id: number }>('create_account', {
    name: 'Visa', institution: 'Coast Bank', account_type: 'credit_card', currency: 'CAD',
  });
  await ok('update_account_balance', { id: card.id, balance_cents: 345_600 });
  const home = await ok<{ id: number }>('create_budget_group', { name: 'Home' });
  const category = async (name: string, target_cents: number) =>
    (await ok<{ id: number }>('create_budget_category', { group_id: home.id, name, target_cents })).id;
  const groceries = await category('Groceries', 90_000);
  const rent = await category('Rent', 250_000);
  const source = await ok<{ id: number }>('create_income_source', { name: 'Payroll', income_type: 'employment' });
  for (let back = 0; back < 12; back++) {
    const m = monthsAgo(back);
    await ok('create_expense', { merchant: 'Market', amount_cents: 87_654, budget_category_id: groceries, date: `${m}-01`, account_id: null });
    await ok('create_expense', { merchant: 'Landlord', amount_cents: 245_000, budget_category_id: rent, date: `${m}-01`, account_id: null });
    await ok('create_income_entry', { source_id: source.id, amount_cents: 1_459_995, date: `${m}-01`, account_id: null });
  }
}

const PAGES = [
  '/',
  '/spending/budget',
  '/spending/transactions',
  '/insights/trends',
  '/insights/year-summary',
  '/insights/projection',
  '/wealth/net-worth',
];

/**
 * How far the document and the page's scrolling surface can scroll past the bottom of the last
 * element that draws something (text, a border, a background or a chart), in pixels.
 */
async function blankBelow(page: Page): Promise<{ document: number; surface: number }> {
  return page.evaluate(() => {
    const surface = document.getElementById('surface-main')!;
    let lastBottom = 0;
    const top = surface.getBoundingClientRect().top - surface.scrollTop;
    for (const el of surface.querySelectorAll<HTMLElement | SVGElement>('*')) {
      const box = el.getBoundingClientRect();
      if (box.width <= 1 || box.height <= 1) continue;
      // An element inside a clipped one-pixel box draws nothing.
      if (el.closest('.ui-sr-only')) continue;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden' || style.opacity === '0') continue;
      lastBottom = Math.max(lastBottom, box.bottom - top);
    }
    const padding = parseFloat(getComputedStyle(surface.firstElementChild!).paddingBottom) || 0;
    const root = document.scrollingElement!;
    return {
      document: root.scrollHeight - root.clientHeight,
      surface: surface.scrollHeight - Math.max(lastBottom + padding, surface.clientHeight),
    };
  });
}

for (const size of [
  { width: 1280, height: 800 },
  { width: 800, height: 700 },
]) {
  test(`no page scrolls past its last visible content at ${size.width}×${size.height}`, async ({ page }) => {
    test.setTimeout(120_000);
    await page.setViewportSize(size);
    await prepareLook(page, app.token);
    for (const path of PAGES) {
      await page.goto(app.origin + path);
      await expect(page.locator('h1#surface-heading')).toBeVisible();
      // The charts are drawn once their data is in.
      await page.waitForLoadState('networkidle');
      const blank = await blankBelow(page);
      // The frame itself never scrolls; the surface scrolls only as far as its content goes.
      expect(blank.document, `${path}: the window scrolls`).toBe(0);
      expect(blank.surface, `${path}: blank band below the content`).toBeLessThanOrEqual(2);
    }
  });
}

for (const language of ['en', 'fr'] as Language[]) {
  for (const size of [
    { width: 900, height: 700 },
    { width: 800, height: 700 },
  ]) {
    test(`the frame works at ${size.width}×${size.height} in ${language}`, async ({ page }) => {
      test.setTimeout(60_000);
      await page.setViewportSize(size);
      await prepareLook(page, app.token, language);
      await page.goto(`${app.origin}/spending/budget`);
      await expect(page.locator('h1#surface-heading')).toBeVisible();

      // The month navigator is whole: its last button lies inside the window and its bar does not scroll.
      const next = page.locator('.month-nav__step--next');
      const box = (await next.boundingBox())!;
      expect(box.x + box.width).toBeLessThanOrEqual(size.width);
      const bar = page.locator('.subnav').first();
      expect(await bar.evaluate((el) => el.scrollWidth - el.clientWidth)).toBeLessThanOrEqual(0);
      await next.click();
      await expect(page).toHaveURL(/period=/);

      // The rail shows its icons only, and each item keeps its name.
      const rail = page.getByRole('complementary');
      await page.mouse.move(size.width - 10, size.height - 10);
      await expect(rail).toHaveAttribute('data-expanded', 'false');
      expect((await rail.boundingBox())!.width).toBeLessThan(60);
      const settings = language === 'en' ? 'Settings' : 'Paramètres';
      await expect(rail.getByRole('link', { name: settings })).toBeVisible();
      await rail.getByRole('link', { name: settings }).hover();
      await expect(rail).toHaveAttribute('data-expanded', 'true');
    });
  }
}

/** The amounts in `page`'s cards whose text runs past their card's padding box. */
async function overflowingAmounts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    for (const amount of document.querySelectorAll<HTMLElement>('#surface-main .ui-money, #surface-main [class*="figure"]')) {
      const card = amount.closest<HTMLElement>('.ui-card, .today-card, [class*="card"]');
      if (!card || amount.closest('.ui-sr-only')) continue;
      const range = document.createRange();
      range.selectNodeContents(amount);
      const text = range.getBoundingClientRect();
      if (text.width === 0) continue;
      const box = card.getBoundingClientRect();
      const style = getComputedStyle(card);
      const left = box.left + parseFloat(style.paddingLeft) - 1;
      const right = box.right - parseFloat(style.paddingRight) + 1;
      if (text.left < left || text.right > right) out.push(`${amount.textContent} (${Math.round(text.right - right)} px)`);
    }
    return out;
  });
}

for (const [path, size] of [
  ['/', { width: 1280, height: 800 }],
  ['/', { width: 900, height: 700 }],
  ['/insights/year-summary', { width: 900, height: 700 }],
  ['/insights/year-summary', { width: 800, height: 700 }],
] as const) {
  test(`no amount leaves its card on ${path} at ${size.width} px`, async ({ page }) => {
    await page.setViewportSize(size);
    for (const language of ['en', 'fr'] as Language[]) {
      await prepareLook(page, app.token, language);
      await page.goto(app.origin + path);
      await expect(page.locator('h1#surface-heading')).toBeVisible();
      await page.waitForLoadState('networkidle');
      expect(await overflowingAmounts(page), `${path} in ${language}`).toEqual([]);
    }
  });
}
