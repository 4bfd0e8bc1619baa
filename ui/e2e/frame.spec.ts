import { expect, test, type Page } from '@playwright/test';
import { signedOut } from './support/backend';
import { useSpecApp } from './support/spec';

const app = useSpecApp();

test.beforeEach(async ({ page }) => {
  await signedOut(page);
});

const modules = (page: Page) => page.getByRole('navigation', { name: 'Module navigation' });
const heading = (page: Page) => page.locator('h1#surface-heading[data-surface-heading]');
const current = (page: Page, nav: string) =>
  page.getByRole('navigation', { name: nav, exact: true }).locator('[aria-current="page"]');
const path = (page: Page) => {
  const url = new URL(page.url());
  return url.pathname + url.search;
};

async function open(page: Page, address: string) {
  await page.goto(app.origin + address);
  await expect(heading(page)).toBeVisible();
}

// Every full page load costs the browser shell about two seconds (it compresses
// the script again for each request), so the tests that load many addresses get more time: on two
// cores this one takes about two minutes.
test('each address renders in the frame with its rail item and tabs', async ({ page }) => {
  test.setTimeout(240_000);
  // [address, heading, rail item, tab rows: [navigation name, current tab]]
  const cases: [string, string, string | null, [string, string][]][] = [
    ['/', 'Today', 'Finance', [['Finance navigation', 'Today']]],
    ['/spending/budget', 'Budget', 'Finance', [['Finance navigation', 'Spending'], ['Spending', 'Budget']]],
    ['/spending/transactions', 'Transactions', 'Finance', [['Spending', 'Transactions']]],
    ['/spending/income', 'Income', 'Finance', [['Spending', 'Income']]],
    ['/spending/recurring', 'Recurring', 'Finance', [['Spending', 'Recurring']]],
    ['/wealth/accounts', 'Accounts', 'Finance', [['Finance navigation', 'Wealth'], ['Wealth', 'Accounts']]],
    ['/wealth/projects', 'Projects', 'Finance', [['Wealth', 'Projects']]],
    ['/wealth/assets', 'What you own', 'Finance', [['Wealth', 'What you own']]],
    ['/wealth/net-worth', 'Net worth', 'Finance', [['Wealth', 'Net worth']]],
    ['/wealth/where-to-put-your-money', 'Where to put your money', 'Finance', [['Wealth', 'Where to put your money']]],
    ['/insights/trends', 'Spending trends', 'Finance', [['Finance navigation', 'Insights'], ['Insights', 'Spending trends']]],
    ['/insights/year-summary', 'Year summary', 'Finance', [['Insights', 'Year summary']]],
    ['/insights/projection', 'Projection', 'Finance', [['Insights', 'Projection']]],
    ['/insights/retirement', 'Retirement', 'Finance', [['Insights', 'Retirement']]],
    ['/import', 'Credit card statement', 'Finance', []],
    ['/profile', 'Your profile', 'Finance', []],
    ['/onboarding', 'Welcome to Tavio', 'Finance', []],
    ['/car', 'Dashboard', 'Car', [['Car navigation', 'Dashboard']]],
    ['/car/garage?vehicle=2', 'Garage', 'Car', [['Car navigation', 'Garage']]],
    ['/ai', 'AI Agents', 'AI', []],
    ['/ai/budget-helper', 'Budget Helper', 'AI', [['AI navigation', 'Budget Helper']]],
    ['/settings/ai-provider', 'Settings', 'Settings', []],
  ];
  for (const [address, title, railItem, rows] of cases) {
    await open(page, address);
    await expect(heading(page), address).toHaveText(title);
    const railCurrent = page.getByRole('complementary').locator('[aria-current="page"]');
    await expect(railCurrent, address).toHaveCount(1);
    await expect(railCurrent, address).toHaveText(railItem!);
    for (const [nav, tab] of rows) await expect(current(page, nav), `${address} ${nav}`).toHaveText(tab);
    if (address === '/import' || address === '/profile') {
      // No group is active there: the finance row has no current tab and no second row follows.
      await expect(current(page, 'Finance navigation')).toHaveCount(0);
      await expect(page.getByRole('navigation', { name: 'Spending', exact: true })).toHaveCount(0);
    }
  }
  // The settings screen brings its own tabs; the frame adds none.
  await open(page, '/settings/ai-provider');
  await expect(page.getByRole('navigation', { name: 'Finance navigation' })).toHaveCount(0);
  await expect(page.getByRole('heading', { level: 2, name: 'General' })).toBeVisible();
});

test('the month navigator changes period, which survives navigation and reload', async ({ page }) => {
  await open(page, '/spending/budget?period=2025-12');
  const nav = page.getByRole('navigation', { name: 'Month navigation' });
  await expect(nav).toContainText('December 2025');
  await expect(page.locator('.month-nav__current')).toHaveText('December 2025');

  await nav.getByRole('button', { name: 'Go to January 2026' }).click();
  await expect(page).toHaveURL(/\/spending\/budget\?period=2026-01$/);
  await expect(page.locator('.month-nav__current')).toHaveText('January 2026');
  await nav.getByRole('button', { name: 'Go to December 2025' }).click();
  await nav.getByRole('button', { name: 'Go to November 2025' }).click();
  await expect(page).toHaveURL(/period=2025-11$/);
  // A step is a history entry of its own.
  await page.goBack();
  await expect(page).toHaveURL(/period=2025-12$/);

  // Arrow keys step while the navigator holds the focus. Each step waits on the
  // picker guard; quick presses made meanwhile must each count.
  await page.route('**/api/invoke/check_picker_gate', async (route) => {
    await new Promise((r) => setTimeout(r, 1000));
    await route.continue();
  });
  await nav.focus();
  await page.keyboard.press('ArrowLeft');
  await expect(page).toHaveURL(/period=2025-11$/);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await expect(page).toHaveURL(/period=2026-01$/);
  await expect(nav).toContainText('January 2026');
  await page.unroute('**/api/invoke/check_picker_gate');

  // Wealth shows no month, but keeps it for the way back.
  await page.getByRole('link', { name: 'Wealth', exact: true }).click();
  await expect(page).toHaveURL(/\/wealth\/accounts\?period=2026-01$/);
  await expect(page.getByRole('navigation', { name: 'Month navigation' })).toHaveCount(0);
  await page.getByRole('link', { name: 'Car' }).click();
  await expect(page).toHaveURL(/\/car\?period=2026-01$/);
  await page.getByRole('link', { name: 'Finance' }).click();
  await expect(page).toHaveURL(/\/\?period=2026-01$/);
  await page.getByRole('link', { name: 'Spending', exact: true }).click();
  await page.getByRole('link', { name: 'Transactions' }).click();
  await expect(page).toHaveURL(/\/spending\/transactions\?period=2026-01$/);
  await page.reload();
  await expect(page.locator('.month-nav__current')).toHaveText('January 2026');

  // Insights shows the navigator and it changes the month too.
  await page.getByRole('link', { name: 'Insights', exact: true }).click();
  await expect(page).toHaveURL(/\/insights\/trends\?period=2026-01$/);
  await page.getByRole('navigation', { name: 'Month navigation' }).getByRole('button', { name: 'Go to February 2026' }).click();
  await expect(page).toHaveURL(/\/insights\/trends\?period=2026-02$/);
});

test('a month the address gets wrong gives the current month', async ({ page }) => {
  const now = new Date();
  const label = new Intl.DateTimeFormat('en', { month: 'long', year: 'numeric' }).format(now);
  for (const bad of ['2025-13', '2025-3', 'March']) {
    await open(page, `/spending/income?period=${bad}`);
    await expect(page.locator('.month-nav__current')).toHaveText(label);
  }
});

test('an unknown address shows Not Found inside the frame, with a way back', async ({ page }) => {
  await page.goto(app.origin + '/nowhere');
  await expect(heading(page)).toHaveText('Not Found');
  await expect(modules(page)).toBeVisible();
  await page.goto(app.origin + '/car/nowhere');
  await expect(heading(page)).toHaveText('Not Found');
  await expect(current(page, 'Car navigation')).toHaveCount(0);
  await page.locator('#surface-main').getByRole('link', { name: 'Go to Today' }).click();
  await expect(page).toHaveURL(/\/$/);
  await expect(heading(page)).toHaveText('Today');
});

test('redirects replace their history entry and keep the month', async ({ page }) => {
  test.setTimeout(90_000);
  const cases: [string, string][] = [
    ['/chat?conversation=12&period=2025-03', '/ai/budget-helper?conversation=12&period=2025-03'],
    ['/chat?conversation=abc', '/ai/budget-helper'],
    ['/settings?period=2025-03', '/settings/ai-provider?period=2025-03'],
    // Not a redirect, but a value that fails validation leaves the address too.
    ['/settings/ai-provider?section=billing', '/settings/ai-provider'],
    ['/maintenance', '/car'],
    ['/wealth', '/wealth/accounts'],
  ];
  for (const [from, to] of cases) {
    await open(page, '/import');
    await page.goto(app.origin + from);
    await expect.poll(() => path(page), from).toBe(to);
    await expect(heading(page)).toBeVisible();
    await page.goBack();
    await expect.poll(() => path(page), `back from ${to}`).toBe('/import');
  }
  // Conversation 12 does not exist: the chat's read of it is refused, which the browser logs.
  app.allowProblems((p) => p.includes('status of 400'));
  // An unknown section shows General.
  await open(page, '/settings/ai-provider?section=billing');
  await expect(page.getByRole('heading', { level: 2, name: 'General' })).toBeVisible();
});

test('keyboard navigation moves the focus to the page heading; the mouse does not', async ({ page }) => {
  await open(page, '/spending/budget');
  await page.getByRole('link', { name: 'Transactions' }).click();
  await expect(heading(page)).toHaveText('Transactions');
  await expect(page.getByRole('link', { name: 'Transactions' })).toBeFocused();

  await page.getByRole('link', { name: 'Income' }).focus();
  await page.keyboard.press('Enter');
  await expect(heading(page)).toHaveText('Income');
  await expect(heading(page)).toBeFocused();

  // A change of month alone keeps the focus where it is.
  const nav = page.getByRole('navigation', { name: 'Month navigation' });
  await nav.focus();
  await page.keyboard.press('ArrowLeft');
  await expect(nav).toBeFocused();

  // The skip link comes first and moves the focus to the heading.
  await page.reload();
  await expect(heading(page)).toHaveText('Income');
  await page.keyboard.press('Tab');
  const skip = page.getByRole('link', { name: 'Skip to content' });
  await expect(skip).toBeFocused();
  await expect(skip).toBeInViewport();
  await page.keyboard.press('Enter');
  await expect(heading(page)).toBeFocused();
  expect(page.url()).not.toContain('#');
});

test('Control-K toggles the quick chat', async ({ page }) => {
  await open(page, '/wealth/projects');
  const trigger = page.getByRole('button', { name: 'Search or ask AI' });
  await expect(trigger).toContainText('Ctrl K');
  const panel = page.getByRole('dialog', { name: 'Quick chat' });

  await page.keyboard.press('Control+k');
  await expect(panel).toBeVisible();
  await expect(panel).toContainText('Chatting with Budget Helper');
  await page.keyboard.press('Control+k');
  await expect(panel).toHaveCount(0);
  await page.keyboard.press('Control+Shift+K');
  await expect(panel).toHaveCount(0);

  await trigger.click();
  await expect(panel).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(panel).toHaveCount(0);
  await expect(trigger).toBeFocused();
});

test('the picker shows the main surface alone', async ({ page }) => {
  await open(page, '/picker?from=switch');
  await expect(heading(page)).toHaveText('Choose a profile');
  await expect(modules(page)).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Search or ask AI' })).toHaveCount(0);
  await expect(page.getByRole('navigation', { name: 'Finance navigation' })).toHaveCount(0);
  await page.keyboard.press('Control+k');
  await expect(page.getByRole('dialog')).toHaveCount(0);
});

test('the rail: collapse, hover and focus, theme, language and hidden amounts', async ({ page }) => {
  await open(page, '/');
  const rail = page.getByRole('complementary');
  const head = rail.getByRole('button', { name: 'Collapse sidebar' });
  await expect(head).toHaveAttribute('aria-expanded', 'true');
  expect(await page.evaluate(() => localStorage.getItem('rail-collapsed'))).toBe('false');

  await head.click();
  const expand = rail.getByRole('button', { name: 'Expand sidebar' });
  // The pointer is still over the rail, which keeps it wide until it leaves.
  await expect(expand).toHaveAttribute('aria-expanded', 'true');
  await page.mouse.move(900, 400);
  await expect(expand).toHaveAttribute('aria-expanded', 'false');
  await expect(rail).toHaveCSS('width', '52px');
  expect(await page.evaluate(() => localStorage.getItem('rail-collapsed'))).toBe('true');

  // Tabbing in expands it until the focus leaves; the stored state stays collapsed.
  await page.getByRole('link', { name: 'Skip to content' }).focus();
  await page.keyboard.press('Tab');
  await expect(expand).toBeFocused();
  await expect(expand).toHaveAttribute('aria-expanded', 'true');
  await page.getByRole('button', { name: 'Search or ask AI' }).focus();
  await expect(expand).toHaveAttribute('aria-expanded', 'false');
  await page.reload();
  await expect(rail.getByRole('button', { name: 'Expand sidebar' })).toHaveAttribute('aria-expanded', 'false');
  expect(await page.evaluate(() => localStorage.getItem('rail-collapsed'))).toBe('true');
  await rail.getByRole('button', { name: 'Expand sidebar' }).click();

  // Nothing stored shows System; presses go Light, Dark, System, Light.
  await page.evaluate(() => localStorage.removeItem('theme'));
  await page.reload();
  const labels: string[] = [];
  for (let i = 0; i < 4; i++) {
    const button = rail.getByRole('button', { name: /^(System|Light|Dark)$/ });
    labels.push((await button.textContent())!);
    await button.click();
  }
  expect(labels).toEqual(['System', 'Light', 'Dark', 'System']);
  await expect(page.locator('html')).toHaveClass('light');

  await rail.getByRole('button', { name: 'Hide values' }).click();
  await expect(rail.getByRole('button', { name: 'Show values' })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('values-hidden'))).toBe('true');
  await rail.getByRole('button', { name: 'Show values' }).click();

  await rail.getByRole('button', { name: 'Français' }).click();
  await expect(page.locator('html')).toHaveAttribute('lang', 'fr');
  await expect(rail.getByRole('status')).toHaveText('La langue est maintenant le français');
  await expect(page.getByRole('navigation', { name: 'Navigation des modules' })).toBeVisible();
  await rail.getByRole('button', { name: 'English' }).click();
  await expect(rail.getByRole('status')).toHaveText('Language changed to English');
});
