import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp, type StartOptions } from './app';
import { passGuards } from './backend';

export interface SpecApp extends RunningApp {
  /**
   * Drops the problems the running test has met so far that match: a refusal a step provokes on
   * purpose, which the browser logs as a failed request.
   */
  allowProblems(match: (problem: string) => boolean): void;
}

export interface SpecAppOptions {
  /**
   * Whether the set-up wizard counts as done before the first test (the default); the profile
   * picker is always passed.
   */
  onboarded?: boolean;
  /** Data every test in the file starts from, made through the commands once the backend listens. */
  seed?: (app: RunningApp) => Promise<void>;
  /** How the backend starts; a function when it names a fake peer the file starts in an earlier hook. */
  start?: StartOptions | (() => StartOptions);
  /** Problems every test of the file may meet, never counted (see `failedRequest`). */
  ignore?: (problem: string) => boolean;
}

/**
 * A refused call, which the browser logs as a failed resource: for files whose screens show the
 * refusal themselves.
 */
export const failedRequest = (problem: string) => problem.startsWith('console: Failed to load resource');

/**
 * One backend for the tests of a spec file: started before the first test (past the guards, then
 * seeded) and stopped after the last. Every page carries the session token, and a page error, a
 * console error or a browser dialog fails the test it happened in. The answer stands for the running backend; read it
 * in tests and hooks only.
 */
export function useSpecApp(options: SpecAppOptions = {}): SpecApp {
  let running: RunningApp | undefined;
  let problems: string[] = [];
  const started = (): RunningApp => {
    if (!running) throw new Error('the backend is not running: use the app inside a test or a hook');
    return running;
  };

  test.beforeAll(async () => {
    running = await startApp(typeof options.start === 'function' ? options.start() : options.start);
    await passGuards(running, { onboarding: options.onboarded ?? true });
    await options.seed?.(running);
  });

  test.afterAll(async () => {
    await running?.stop();
  });

  test.beforeEach(async ({ page }) => {
    problems = [];
    const note = (problem: string) => {
      if (!options.ignore?.(problem)) problems.push(problem);
    };
    page.on('pageerror', (err) => note(`page error: ${err.message}`));
    // The interface never opens the browser's own dialogs: one means a page ran script it was given.
    page.on('dialog', (dialog) => {
      note(`dialog: ${dialog.message()}`);
      void dialog.dismiss();
    });
    page.on('console', (msg) => {
      if (msg.type() === 'error') note(`console: ${msg.text()}`);
    });
    await page.addInitScript((token) => sessionStorage.setItem('tavio.token', token), started().token);
  });

  test.afterEach(() => {
    expect(problems).toEqual([]);
  });

  return {
    get url() {
      return started().url;
    },
    get origin() {
      return started().origin;
    },
    get token() {
      return started().token;
    },
    get dataRoot() {
      return started().dataRoot;
    },
    output: () => started().output(),
    stop: () => started().stop(),
    allowProblems(match) {
      problems = problems.filter((problem) => !match(problem));
    },
  };
}

export type Language = 'en' | 'fr';
export type Theme = 'light' | 'dark';

/** The four looks the screens are checked in. */
export const LOOKS: readonly { language: Language; theme: Theme }[] = [
  { language: 'en', theme: 'light' },
  { language: 'en', theme: 'dark' },
  { language: 'fr', theme: 'light' },
  { language: 'fr', theme: 'dark' },
];

/**
 * One test per language and theme, titled "`title` — en light" and so on, each with `timeout` as
 * its own limit; `page` starts in that look before `body` loads anything, unless `setsLook` says
 * the body sets it itself (after steps that read the English screen). The four run in parallel, so
 * they spread over the workers: each starts the file's backend (its `beforeAll` hooks and seed) for
 * itself, and must not count on what the file's other tests left behind. Looks that need what the
 * earlier tests made take `inOrder`: they then follow those tests on the file's backend, in the
 * file's order (the only way in a file of serial mode).
 */
export function testInEveryLook(
  title: string,
  timeout: number,
  body: (page: Page, language: Language, theme: Theme) => Promise<void>,
  { setsLook = false, inOrder = false }: { setsLook?: boolean; inOrder?: boolean } = {},
): void {
  test.describe(() => {
    if (!inOrder) test.describe.configure({ mode: 'parallel' });
    for (const { language, theme } of LOOKS) {
      test(`${title} — ${language} ${theme}`, async ({ page }) => {
        test.setTimeout(timeout);
        if (!setsLook) await startsIn(page, language, theme);
        await body(page, language, theme);
      });
    }
  });
}

/**
 * The language and theme every later load of `page` starts in. Set before the page's own scripts
 * run: a value written into a page that is still starting can be overwritten by its start.
 */
export async function startsIn(page: Page, language: Language, theme: Theme): Promise<void> {
  await page.addInitScript(
    ([l, th]) => {
      localStorage.setItem('language', l);
      localStorage.setItem('theme', th);
    },
    [language, theme] as const,
  );
}

/** Before the page loads: the session token, and the language and theme the page starts in. */
export async function prepareLook(page: Page, token: string, language: Language = 'en', theme: Theme = 'light'): Promise<void> {
  await page.addInitScript(
    ([t, l, th]) => {
      sessionStorage.setItem('tavio.token', t);
      localStorage.setItem('language', l);
      localStorage.setItem('theme', th);
    },
    [token, language, theme] as const,
  );
}
