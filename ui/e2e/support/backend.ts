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

/** Runs a command that must succeed; answers its value. */
export async function must<T = unknown>(app: RunningApp, cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { ok, value } = await call(app, cmd, args);
  if (!ok) throw new Error(`${cmd} failed: ${JSON.stringify(value)}`);
  return value as T;
}

/**
 * Lets later navigations past the picker and onboarding guards, as choosing a
 * profile and finishing the wizard would; without `onboarding`, past the picker
 * only, for a test that goes through the wizard itself.
 */
export async function passGuards(app: RunningApp, { onboarding = true } = {}): Promise<void> {
  await must(app, 'mark_picker_passed');
  if (onboarding) await must(app, 'complete_onboarding');
}

/**
 * A budget group with its categories, given as name and monthly target in
 * cents, made in that order; answers each category's id by its name.
 */
export async function seedBudgetGroup(
  app: RunningApp,
  name: string,
  targets: Record<string, number>,
): Promise<Record<string, number>> {
  const group = await must<{ id: number }>(app, 'create_budget_group', { name });
  const ids: Record<string, number> = {};
  for (const [category, target_cents] of Object.entries(targets)) {
    ids[category] = (await must<{ id: number }>(app, 'create_budget_category', { group_id: group.id, name: category, target_cents })).id;
  }
  return ids;
}

export interface SeededAccount {
  name: string;
  institution: string;
  /** Chequing unless given. */
  account_type?: string;
  /** CAD unless given. */
  currency?: string;
  /** Set once the account exists; none leaves it at 0. */
  balance_cents?: number;
}

/** An account, with its balance set; answers its id. */
export async function seedAccount(app: RunningApp, account: SeededAccount): Promise<number> {
  const { balance_cents, ...fields } = account;
  const { id } = await must<{ id: number }>(app, 'create_account', { account_type: 'chequing', currency: 'CAD', ...fields });
  if (balance_cents !== undefined) await must(app, 'update_account_balance', { id, balance_cents });
  return id;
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
