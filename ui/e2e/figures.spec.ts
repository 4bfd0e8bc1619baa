import { expect, test, type Page } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { must, seedAccount, seedBudgetGroup } from './support/backend';
import { prepareLook, useSpecApp, type Language, type Theme } from './support/spec';

// Large figures in narrow windows (the tests run in order: the set-up's starter budget first): the largest amount a field takes (twelve digits) on every card
// it reaches, in French at 800 px and at the other two looks; the budget's tables and the year
// summary with twelve-digit figures in both languages at 800 and 1280 px; the projection's month
// labels; the year-to-date card's category names; the starter budget's field beside its refusal;
// the month's over-budget card.

const LARGEST = 99_999_999_999_999; // 999,999,999,999.99
const TWELVE_DIGITS = 12_345_678_901_234; // 123,456,789,012.34
/** A year before this one: every month of it is drawn in the year summary. */
const LAST_YEAR = new Date().getFullYear() - 1;

const app = useSpecApp({
  onboarded: false,
  seed: async (started) => {
    const now = new Date();
    const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
    const ids = await seedBudgetGroup(started, 'Housing', { 'Rent / Mortgage': 200_000, Groceries: TWELVE_DIGITS });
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
    // Last year: twelve digits in one month, the others empty.
    await must(started, 'create_expense', {
      merchant: 'Market',
      amount_cents: TWELVE_DIGITS,
      budget_category_id: ids.Groceries,
      date: `${LAST_YEAR}-06-15`,
      account_id: null,
    });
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

/**
 * What runs together or is cut in `page`'s tables, charts and figures: in each row of the tables
 * under `scope`, a cell's text (or control) running out of its cell or within `gap` px of the next
 * cell's; a table wider than its box (a horizontal scroll bar); the month labels a bar chart shows
 * within `gap` px of each other; a figure cut by its own box; a meter within `gap` px of the figure
 * above it.
 */
function crowding(page: Page, scope: string, gap: number): Promise<string[]> {
  return page.evaluate(
    ({ scope, gap }) => {
      // What draws inside `el`: its text and its buttons, not what only screen readers get.
      const contentBox = (el: Element) => {
        const boxes: DOMRect[] = [];
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
        for (let node: Node | null = walker.currentNode; node; node = walker.nextNode()) {
          const parent = node instanceof Element ? node : node.parentElement;
          if (parent?.closest('.ui-sr-only')) continue;
          if (node instanceof Text) {
            const range = document.createRange();
            range.selectNodeContents(node);
            boxes.push(...range.getClientRects());
          } else if (node instanceof HTMLButtonElement) {
            boxes.push(node.getBoundingClientRect());
          }
        }
        const drawn = boxes.filter((b) => b.width > 0 && b.height > 0);
        if (drawn.length === 0) return null;
        return {
          left: Math.min(...drawn.map((b) => b.left)),
          right: Math.max(...drawn.map((b) => b.right)),
        };
      };
      const found: string[] = [];
      for (const box of document.querySelectorAll<HTMLElement>(`${scope} .ui-table-container`)) {
        if (box.scrollWidth > box.clientWidth) found.push(`a table is ${box.scrollWidth - box.clientWidth} px wider than its box`);
      }
      for (const row of document.querySelectorAll(`${scope} .ui-table__row`)) {
        const cells = [...row.children].filter((cell) => !cell.closest('.ui-sr-only'));
        const name = (row.textContent ?? '').slice(0, 40);
        let previous: { right: number; text: string } | null = null;
        for (const cell of cells) {
          const text = contentBox(cell);
          if (!text) continue;
          const edge = cell.getBoundingClientRect();
          const style = getComputedStyle(cell);
          const [left, right] = [edge.left + parseFloat(style.paddingLeft), edge.right - parseFloat(style.paddingRight)];
          const what = (cell.textContent ?? '').trim() || 'the actions';
          if (text.left < left - 0.5 || text.right > right + 0.5) found.push(`${name}: "${what}" runs out of its cell`);
          if (previous && text.left - previous.right < gap) found.push(`${name}: "${previous.text}" and "${what}" stand ${Math.round(text.left - previous.right)} px apart`);
          previous = { right: text.right, text: what };
        }
      }
      for (const chart of document.querySelectorAll(`${scope} .ui-bar-chart`)) {
        const labels = [...chart.querySelectorAll('.ui-bar-chart__label')]
          .filter((label) => getComputedStyle(label).visibility !== 'hidden')
          .map((label) => ({ text: label.textContent, box: contentBox(label) }))
          .filter((label) => label.box);
        for (let i = 1; i < labels.length; i++) {
          const apart = labels[i]!.box!.left - labels[i - 1]!.box!.right;
          if (apart < gap) found.push(`the labels "${labels[i - 1]!.text}" and "${labels[i]!.text}" stand ${Math.round(apart)} px apart`);
        }
      }
      for (const figure of document.querySelectorAll<HTMLElement>(`${scope} .ui-stat__value, ${scope} .ui-money, ${scope} .ui-inline-edit`)) {
        if (figure.closest('.ui-sr-only')) continue;
        if (figure.scrollWidth > figure.clientWidth + 1) found.push(`"${figure.textContent}" is cut`);
      }
      for (const meter of document.querySelectorAll(`${scope} .ui-card .ui-meter`)) {
        const value = meter.parentElement?.querySelector('.ui-stat__value, .ui-stat');
        if (!value) continue;
        const apart = meter.getBoundingClientRect().top - value.getBoundingClientRect().bottom;
        if (apart < gap) found.push(`the meter under "${value.textContent}" stands ${Math.round(apart)} px below it`);
      }
      return found;
    },
    { scope, gap },
  );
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

for (const [language, width] of [
  ['en', 800],
  ['fr', 800],
  ['en', 1280],
  ['fr', 1280],
] as [Language, number][]) {
  test(`twelve-digit figures stay whole and apart in the budget and the year summary (${language}, ${width} px)`, async ({ page }) => {
    test.setTimeout(90_000);
    await must(app, 'complete_onboarding');
    await open(page, [language, 'light', width], '/spending/budget');
    await expect(page.locator('.budget__table').first()).toBeVisible();
    expect(await crowding(page, '#surface-main', 8), 'the budget').toEqual([]);
    await expectNoSeriousAxeViolations(page);

    await open(page, [language, 'light', width], '/insights/year-summary');
    await expect(page.locator('.ui-bar-chart')).toBeVisible();
    expect(await crowding(page, '#surface-main', 8), 'this year').toEqual([]);
    // Last year, every month has its bar, and enough of them their label.
    await page.locator('.insights-year').click();
    await page.getByRole('option', { name: String(LAST_YEAR) }).click();
    await expect(page.locator('.insights-year')).toHaveText(String(LAST_YEAR));
    await expect(page.locator('.ui-bar-chart__label')).toHaveCount(12);
    expect(await page.locator('.ui-bar-chart__label:not(.is-hidden)').count()).toBeGreaterThanOrEqual(4);
    expect(await crowding(page, '#surface-main', 8), 'last year').toEqual([]);
    await expectNoSeriousAxeViolations(page);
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

