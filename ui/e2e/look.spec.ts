import { expect, test, type Locator, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, passGuards } from './support/backend';
import { prepareLook } from './support/spec';

// How the frame, the picker and the settings screen look to a new user at 1280x800: a screenshot of
// each per language and theme (kept with the test's results), axe on each, and the measurable parts
// of the look (contrast of the controls, nothing moving where it should stay).

let app: RunningApp;

// A second profile whose name is far too long for its button.
const LONG_NAME = 'The household budget of the Tremblay-Gagnon family, kept since Sherbrooke';

test.beforeAll(async () => {
  app = await startApp();
  await passGuards(app);
  const created = await call(app, 'create_dataset');
  const id = (created.value as { id: string }).id;
  expect((await call(app, 'rename_dataset', { dataset_id: id, label: LONG_NAME })).ok).toBe(true);
});

test.afterAll(async () => {
  await app?.stop();
});

test.use({ viewport: { width: 1280, height: 800 } });

const heading = (page: Page) => page.locator('h1#surface-heading[data-surface-heading]');

async function open(page: Page, address: string) {
  await page.goto(app.origin + address);
  await expect(heading(page)).toBeVisible();
  // Fonts and the rail's transitions settle before anything is measured or kept.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(250);
}

// ---------------------------------------------------------------- colour arithmetic

type Rgb = [number, number, number];

function parseColour(text: string): { rgb: Rgb; alpha: number } {
  const m = /rgba?\(([\d.]+),?\s*([\d.]+),?\s*([\d.]+)(?:\s*[,/]\s*([\d.]+))?\)/.exec(text);
  if (!m) throw new Error(`unreadable colour ${text}`);
  return { rgb: [Number(m[1]), Number(m[2]), Number(m[3])], alpha: m[4] === undefined ? 1 : Number(m[4]) };
}

function luminance([r, g, b]: Rgb): number {
  const channel = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** A computed colour property of the element. */
async function colourOf(el: Locator, property: string): Promise<Rgb> {
  const text = await el.evaluate((node, p) => getComputedStyle(node).getPropertyValue(p), property);
  const { rgb, alpha } = parseColour(text);
  expect(alpha, `${property} is opaque`).toBe(1);
  return rgb;
}

/** The first opaque background at or above the element's parent: what the element is drawn on. */
async function backdropOf(el: Locator): Promise<Rgb> {
  const text = await el.evaluate((node) => {
    for (let n = node.parentElement; n; n = n.parentElement) {
      const bg = getComputedStyle(n).backgroundColor;
      if (!/rgba\(.*,\s*0\)$/.test(bg) && bg !== 'transparent') return bg;
    }
    return getComputedStyle(document.documentElement).backgroundColor;
  });
  return parseColour(text).rgb;
}

// ---------------------------------------------------------------- screenshots and axe

for (const language of ['en', 'fr'] as const) {
  for (const theme of ['light', 'dark'] as const) {
    test(`frame, picker and settings in ${language} ${theme}: kept as screenshots, and axe finds nothing serious`, async ({
      page,
    }, testInfo) => {
      test.setTimeout(60_000);
      await prepareLook(page, app.token, language, theme);
      const pages: [string, string][] = [
        ['frame', '/spending/budget?period=2026-01'],
        ['picker', '/picker?from=switch'],
        ['settings', '/settings/ai-provider'],
      ];
      for (const [name, address] of pages) {
        await open(page, address);
        await expect(page.locator('html')).toHaveClass(theme);
        await expect(page.locator('html')).toHaveAttribute('lang', language);
        const shot = testInfo.outputPath(`${name}-${language}-${theme}.png`);
        await page.screenshot({ path: shot });
        await testInfo.attach(`${name}-${language}-${theme}`, { path: shot, contentType: 'image/png' });
        await expectNoSeriousAxeViolations(page);
      }
    });
  }
}

// ---------------------------------------------------------------- measurable items

for (const theme of ['light', 'dark'] as const) {
  test(`the controls stand out from what they sit on (${theme})`, async ({ page }) => {
    await prepareLook(page, app.token, 'en', theme);

    await open(page, '/settings/ai-provider');
    // Controls and their parts: 3:1 against their background.
    const off = page.getByRole('switch', { name: 'Hide amounts when Tavio opens' });
    await expect(off).toHaveAttribute('aria-checked', 'false');
    expect(contrast(await colourOf(off, 'background-color'), await backdropOf(off))).toBeGreaterThanOrEqual(3);
    const radio = page.getByRole('radiogroup', { name: 'Theme' }).getByRole('radio', { checked: false }).first();
    expect(contrast(await colourOf(radio, 'border-top-color'), await backdropOf(radio))).toBeGreaterThanOrEqual(3);

    await open(page, '/');
    // Text: 4.5:1.
    const placeholder = page.locator('.topbar__placeholder');
    expect(contrast(await colourOf(placeholder, 'color'), await backdropOf(placeholder))).toBeGreaterThanOrEqual(4.5);
    // The cup keeps its yellow inside an outline that shows on the rail.
    const cup = page.locator('.rail__coffee');
    expect(await cup.locator('.rail__coffee-cup').evaluate((p) => getComputedStyle(p).fill)).toBe('rgb(255, 221, 0)');
    const rail = page.getByRole('complementary');
    expect(contrast(await colourOf(cup, 'color'), await colourOf(rail, 'background-color'))).toBeGreaterThanOrEqual(3);
  });
}

test('hovering the collapsed rail lays it over the page: nothing else moves', async ({ page }) => {
  await prepareLook(page, app.token, 'en', 'light');
  await open(page, '/spending/budget');
  const rail = page.getByRole('complementary');
  await rail.getByRole('button', { name: 'Collapse sidebar' }).click();
  await page.mouse.move(900, 400);
  await expect(rail).toHaveCSS('width', '52px');

  const boxes = async () => ({
    surface: await page.locator('#surface-main').boundingBox(),
    topbar: await page.locator('.topbar').boundingBox(),
    icons: await rail.locator('.rail__item svg').evaluateAll((svgs) =>
      svgs.map((s) => {
        const r = s.getBoundingClientRect();
        return [r.x, r.y];
      }),
    ),
  });
  const before = await boxes();
  await page.mouse.move(26, 400);
  await expect(rail).toHaveCSS('width', '192px');
  await expect(rail.getByRole('button', { name: 'Expand sidebar' })).toHaveAttribute('aria-expanded', 'true');
  expect(await boxes()).toEqual(before);
  await page.mouse.move(900, 400);
  await expect(rail).toHaveCSS('width', '52px');
  expect(await boxes()).toEqual(before);
});

test('the month navigator keeps its buttons in place and leads back to this month', async ({ page }) => {
  await prepareLook(page, app.token, 'en', 'light');
  await open(page, '/spending/budget?period=2026-01');
  // Named in the interface's language, so found by its class.
  const nav = page.locator('nav.month-nav');
  const places = async () =>
    // Every button, the hidden way back included: it keeps its place too.
    nav.locator('button').evaluateAll((buttons) => buttons.map((b) => b.getBoundingClientRect().x));
  const first = await places();
  // A year of months, in both languages: the short and long names change width, the places do not.
  for (const language of ['English', 'Français'] as const) {
    for (let i = 0; i < 12; i++) {
      await nav.getByRole('button', { name: /^(Go to|Aller à) / }).last().click();
      await expect(page).not.toHaveURL(/period=2026-01$/);
      expect(await places()).toEqual(first);
    }
    if (language === 'English') await page.getByRole('complementary').getByRole('button', { name: 'Français' }).click();
  }
  await page.getByRole('complementary').getByRole('button', { name: 'English' }).click();

  const now = new Date();
  const key = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
  const label = new Intl.DateTimeFormat('en', { month: 'long', year: 'numeric' }).format(now);
  const back = nav.getByRole('button', { name: 'This month' });
  await back.click();
  await expect(page).toHaveURL(new RegExp(`period=${key}$`));
  await expect(nav.locator('.month-nav__current')).toHaveText(label);
  // There, the way back is out of sight and out of the tab order, but keeps its place.
  await expect(back).toBeHidden();
  expect(await places()).toEqual(first);
});

test('tab rows do not scroll, a screen’s own styles win over the controls’, and hidden amounts show above the page', async ({
  page,
}) => {
  await prepareLook(page, app.token, 'en', 'light');
  await open(page, '/spending/budget');
  for (const row of await page.locator('.subnav').all()) {
    const [scrollH, clientH] = await row.evaluate((n) => [n.scrollHeight, n.clientHeight]);
    expect(scrollH).toBe(clientH);
  }
  // The card of an address no page answers spans the column, as the frame's own rule says.
  await open(page, '/nowhere');
  const card = page.locator('.not-found');
  const column = page.locator('.surface__content .screen');
  expect((await card.boundingBox())!.width).toBeCloseTo((await column.boundingBox())!.width, 0);

  await page.getByRole('complementary').getByRole('button', { name: 'Hide values' }).click();
  await expect(page.locator('.topbar').getByText('Amounts hidden')).toBeVisible();
  await page.getByRole('complementary').getByRole('button', { name: 'Show values' }).click();
  await expect(page.locator('.topbar').getByText('Amounts hidden')).toHaveCount(0);

  // The picker's buttons: a long name starts at the left, stays inside its list and is cut with an ellipsis.
  await open(page, '/picker?from=switch');
  const profile = page.getByRole('button', { name: LONG_NAME, exact: true });
  await expect(profile).toHaveCSS('justify-content', 'space-between');
  const label = profile.locator('.picker__label');
  await expect(label).toHaveCSS('text-overflow', 'ellipsis');
  expect(await label.evaluate((n) => n.scrollWidth > n.clientWidth)).toBe(true);
  const list = (await page.locator('.picker__list').boundingBox())!;
  const button = (await profile.boundingBox())!;
  expect(button.x + button.width).toBeLessThanOrEqual(list.x + list.width + 0.5);
  expect((await label.boundingBox())!.x - button.x).toBeLessThan(24);
  // Centred in the window.
  const panel = (await page.locator('.picker__panel').boundingBox())!;
  expect(Math.abs(panel.x + panel.width / 2 - 640)).toBeLessThan(2);
});
