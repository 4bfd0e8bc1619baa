import type { Page } from '@playwright/test';
import type { RunningApp } from './app';

export interface CallResult {
  ok: boolean;
  value: unknown;
}

/** Runs a command the way the interface does, with the session token. */
export async function call(app: RunningApp, cmd: string, args: Record<string, unknown> = {}): Promise<CallResult> {
  const res = await fetch(`${app.origin}/api/invoke/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${app.token}` },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  const value = text === '' ? null : JSON.parse(text);
  return { ok: res.status === 200, value };
}

/**
 * Lets later navigations past the picker and onboarding guards, as choosing a
 * profile and finishing the wizard would.
 */
export async function passGuards(app: RunningApp): Promise<void> {
  for (const cmd of ['mark_picker_passed', 'complete_onboarding']) {
    const { ok, value } = await call(app, cmd);
    if (!ok) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  }
}

/**
 * Answers the session read as signed out, whatever credential store the machine offers (without
 * a Secret Service the backend answers an error there, which the browser logs as a failed request).
 */
export async function signedOut(page: Page): Promise<void> {
  await page.route('**/api/invoke/get_auth_session', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ status: 'LoggedOut' }) }),
  );
}
