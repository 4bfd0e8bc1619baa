import { expect, test } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';

// The picker is the first page of every launch: before it is drawn the page fetches only the
// scripts its entry imports and the stored language's dictionary. The frame's rail and bars,
// Today, the notices, the picker's menus and dialogs and every other screen come afterwards.

let app: RunningApp;

test.beforeAll(async () => {
  app = await startApp();
});

test.afterAll(async () => {
  await app?.stop();
});

/** The entry's scripts with everything they import statically, and the English dictionary. */
async function firstScreenScripts(origin: string): Promise<Set<string>> {
  const html = await (await fetch(origin + '/')).text();
  const todo = [...html.matchAll(/<script[^>]*\ssrc="([^"]+\.js)"/g)].map((m) => new URL(m[1]!, origin + '/').pathname);
  const seen = new Set<string>();
  while (todo.length) {
    const path = todo.pop()!;
    if (seen.has(path)) continue;
    seen.add(path);
    const text = await (await fetch(origin + path)).text();
    for (const m of text.matchAll(/(?:from|import)\s*["'`](\.\/[^"'`]+\.js)["'`]/g)) {
      todo.push(new URL(m[1]!, origin + path).pathname);
    }
    const dictionary = text.match(/import\(["'`](\.\/en-[^"'`]+\.js)["'`]\)/);
    if (dictionary) todo.push(new URL(dictionary[1]!, origin + path).pathname);
  }
  return seen;
}

test('before the picker is drawn, only the first screen’s scripts are fetched; the rest follow', async ({ page }) => {
  // Which scripts the page had fetched when the first profile button went into the page.
  await page.addInitScript(() => {
    const scripts = () =>
      performance
        .getEntriesByType('resource')
        .map((entry) => new URL(entry.name).pathname)
        .filter((path) => path.endsWith('.js'));
    new MutationObserver((_, observer) => {
      if (document.querySelector('.picker__profile')) {
        (window as unknown as { beforePicker: string[] }).beforePicker = scripts();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
    (window as unknown as { scripts: () => string[] }).scripts = scripts;
  });
  await page.goto(app.url);
  await expect(page.locator('.picker__profile')).toHaveCount(1);

  const allowed = await firstScreenScripts(app.origin);
  const before = await page.evaluate(() => (window as unknown as { beforePicker: string[] }).beforePicker);
  expect(before.length).toBeGreaterThan(0);
  expect(before.filter((path) => !allowed.has(path))).toEqual([]);

  // Once the picker sits idle, the rest is fetched ahead.
  await expect
    .poll(async () => (await page.evaluate(() => (window as unknown as { scripts: () => string[] }).scripts())).length, {
      timeout: 30_000,
    })
    .toBeGreaterThan(allowed.size + 20);
});

test('the stored language’s dictionary is asked for while the page is still being read', async ({ browser }) => {
  const allowed = await firstScreenScripts(app.origin);
  for (const language of ['en', 'fr'] as const) {
    const page = await browser.newPage();
    await page.addInitScript((l) => localStorage.setItem('language', l), language);
    await page.goto(app.url);
    await expect(page.locator('.picker__profile')).toHaveCount(1);
    const { timings, parsed } = await page.evaluate(() => ({
      timings: performance
        .getEntriesByType('resource')
        .map((e) => e as PerformanceResourceTiming)
        .map((e) => ({ path: new URL(e.name).pathname, start: e.startTime, end: e.responseEnd })),
      // Module scripts run once the document is parsed, just before this event: an import made
      // by the entry when it runs starts after it.
      parsed: (performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming).domContentLoadedEventStart,
    }));
    const dictionary = timings.find((e) => new RegExp(`^/assets/${language}-[^/]+\\.js$`).test(e.path));
    expect(dictionary, language).toBeDefined();
    const scripts = timings.filter((e) => allowed.has(e.path) && !/^\/assets\/(en|fr)-/.test(e.path));
    expect(scripts.length).toBeGreaterThan(10);
    // Asked for while the document was still being read, beside the entry and what it imports
    // statically, not once the entry had run (on a quiet machine those may all be in first).
    expect(dictionary!.start, language).toBeLessThan(parsed);
    await page.close();
  }
});
