import { expect, test } from '@playwright/test';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, signedOut } from './support/backend';
import { testInEveryLook, useSpecApp } from './support/spec';

// The AI screens of a profile with no AI provider and no cloud sign-in: the conversation screen
// and the quick chat say what the assistant needs and where to set it up, send nothing, and keep
// the statement-reading notice for the statement screens.

const app = useSpecApp();

test.beforeEach(async ({ page }) => {
  await signedOut(page);
});

const NEEDS = 'The assistant needs an AI provider before it can answer. Set one up in Settings.';

async function conversations(): Promise<number> {
  const { value } = await call(app, 'list_conversations', { agent_id: 'budget-helper' });
  return Array.isArray(value) ? value.length : -1;
}

test('the conversation screen says what it needs and sends nothing', async ({ page }) => {
  await page.goto(`${app.origin}/ai/budget-helper`);
  await expect(page.locator('h1#surface-heading')).toHaveText('Budget Helper');
  const main = page.locator('#surface-main');
  await expect(main.getByText(NEEDS)).toBeVisible();
  await expect(main.getByRole('link', { name: 'Set up an AI provider' })).toHaveAttribute('href', /\/settings\/ai-provider\?section=reading$/);
  await expect(main.getByText("Tavio can't read statements yet")).toHaveCount(0);
  // No starter prompts to press and no field to type in.
  await expect(main.getByRole('button', { name: 'How am I tracking this month?' })).toHaveCount(0);
  await expect(main.getByRole('textbox')).toBeDisabled();
  await expect(main.getByRole('button', { name: 'Send message' })).toBeDisabled();
  await expect(main).not.toContainText('Based on your data');
  expect(await conversations()).toBe(0);
  await expectNoSeriousAxeViolations(page);

  await main.getByRole('link', { name: 'Set up an AI provider' }).click();
  await expect(page).toHaveURL(/\/settings\/ai-provider\?section=reading$/);
});

test('the quick chat says what it needs and sends nothing', async ({ page }) => {
  await page.goto(`${app.origin}/spending/budget`);
  await expect(page.locator('h1#surface-heading')).toHaveText('Budget');
  await page.keyboard.press('Control+k');
  const panel = page.getByRole('dialog', { name: 'Quick chat' });
  await expect(panel.getByText(NEEDS)).toBeVisible();
  await expect(panel.getByText("Tavio can't read statements yet")).toHaveCount(0);
  await expect(panel.getByRole('textbox', { name: 'Ask about your money…' })).toBeDisabled();
  await expect(panel.getByRole('button', { name: 'How am I tracking this month?' })).toHaveCount(0);
  await expect(panel).not.toContainText('Based on your data');
  expect(await conversations()).toBe(0);
  await expectNoSeriousAxeViolations(page);

  // The link closes the panel on its way to the setting.
  await panel.getByRole('link', { name: 'Set up an AI provider' }).click();
  await expect(panel).toHaveCount(0);
  await expect(page).toHaveURL(/\/settings\/ai-provider\?section=reading$/);
});

test('the quick chat without a provider takes the focus and keeps Tab inside until Escape', async ({ page }) => {
  await page.goto(`${app.origin}/spending/budget`);
  await expect(page.locator('h1#surface-heading')).toHaveText('Budget');
  const trigger = page.getByRole('button', { name: 'Search or ask AI' });
  await trigger.focus();
  await page.keyboard.press('Enter');
  const panel = page.getByRole('dialog', { name: 'Quick chat' });
  await expect(panel.getByText(NEEDS)).toBeVisible();
  // The field cannot be typed in: the way to the setting has the focus.
  await expect(panel.getByRole('link', { name: 'Set up an AI provider' })).toBeFocused();
  for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    expect(await panel.evaluate((el) => el.contains(document.activeElement)), key).toBe(true);
  }
  await page.keyboard.press('Escape');
  await expect(panel).toHaveCount(0);
  await expect(trigger).toBeFocused();
});

testInEveryLook('the notice', 60_000, async (page, language, theme) => {
  for (const width of [1280, 900]) {
    await page.setViewportSize({ width, height: 800 });
    await page.goto(`${app.origin}/ai/budget-helper`);
    await expect(page.locator('.chat-notice')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`chat-${language}-${theme}-${width}.png`) });
    await page.keyboard.press('Control+k');
    await expect(page.locator('.quick-chat__notice')).toBeVisible();
    await page.screenshot({ path: test.info().outputPath(`quick-chat-${language}-${theme}-${width}.png`) });
    await expectNoSeriousAxeViolations(page);
  }
});
