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

/** Whether the backend knows a command (it answers "Command … not found" otherwise). */
export async function hasCommand(app: RunningApp, cmd: string): Promise<boolean> {
  const { ok, value } = await call(app, cmd);
  return ok || value !== `Command ${cmd} not found`;
}

/** The command is missing, or it needs an open dataset and none is open. */
export function isNotReady(cmd: string, { ok, value }: CallResult): boolean {
  if (ok) return false;
  if (value === `Command ${cmd} not found`) return true;
  return typeof value === 'object' && value !== null && (value as { type?: unknown }).type === 'not_configured';
}

/**
 * Lets later navigations past the picker and onboarding guards, as choosing a
 * profile and finishing the wizard would. What the backend cannot do yet is
 * skipped: a guard whose own command fails lets every page through anyway.
 */
export async function passGuards(app: RunningApp): Promise<void> {
  for (const cmd of ['mark_picker_passed', 'complete_onboarding']) {
    const result = await call(app, cmd);
    if (!result.ok && !isNotReady(cmd, result)) {
      throw new Error(`${cmd} failed: ${JSON.stringify(result.value)}`);
    }
  }
}

/** Console noise the browser itself logs for a command the backend refused. */
export const isRefusedCallNoise = (text: string) =>
  text.startsWith('Failed to load resource: the server responded with a status of 400');
