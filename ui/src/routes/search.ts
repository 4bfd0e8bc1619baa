// Search parameters of the interface's addresses. Each route keeps only the
// values it understands; anything else is dropped without a word, so a
// hand-edited or stale address still opens the page in its default state.

import { SETTINGS_SECTIONS, type SettingsSection } from '../screens/settings/shared/sections';

export type Period = string;

const PERIOD = /^(\d{4})-(\d{2})$/;

/** "YYYY-MM" with a month of 01 to 12; anything else is no period. */
export function validatePeriod(raw: unknown): Period | undefined {
  if (typeof raw !== 'string') return undefined;
  const m = PERIOD.exec(raw);
  if (!m) return undefined;
  const month = Number(m[2]);
  return month >= 1 && month <= 12 ? raw : undefined;
}

/** The picker's one mode that an address can ask for. */
export function validateFrom(raw: unknown): 'switch' | undefined {
  return raw === 'switch' ? 'switch' : undefined;
}

/** The number an address value stands for; NaN for anything that is not a number or numeric text. */
function numericValue(raw: unknown): number {
  if (typeof raw === 'number') return raw;
  if (typeof raw === 'string' && raw.trim() !== '') return Number(raw);
  return Number.NaN;
}

/** A conversation id: a whole number above zero. */
export function validateConversation(raw: unknown): number | undefined {
  const n = numericValue(raw);
  return Number.isSafeInteger(n) && n > 0 ? n : undefined;
}

/** A vehicle id: any finite number (the garage looks it up and falls back to its first vehicle). */
export function validateVehicle(raw: unknown): number | undefined {
  const n = numericValue(raw);
  return Number.isFinite(n) ? n : undefined;
}

export function validateSection(raw: unknown): SettingsSection | undefined {
  return typeof raw === 'string' && (SETTINGS_SECTIONS as readonly string[]).includes(raw)
    ? (raw as SettingsSection)
    : undefined;
}

type Raw = Record<string, unknown>;

// Each validator names its key even when the value is dropped: the router
// merges a route's result over the raw address values, so leaving the key out
// would let the raw text through.
export const rootSearch = (raw: Raw): { period?: Period } => ({ period: validatePeriod(raw.period) });
export const pickerSearch = (raw: Raw): { from?: 'switch' } => ({ from: validateFrom(raw.from) });
export const conversationSearch = (raw: Raw): { conversation?: number } => ({
  conversation: validateConversation(raw.conversation),
});
export const garageSearch = (raw: Raw): { vehicle?: number } => ({ vehicle: validateVehicle(raw.vehicle) });
export const settingsSearch = (raw: Raw): { section?: SettingsSection } => ({ section: validateSection(raw.section) });

/**
 * Address text to values. Every value stays text: the validators above decide
 * what each parameter means, and nothing is guessed from its look.
 */
export function parseSearch(searchStr: string): Raw {
  const out: Raw = {};
  for (const [key, value] of new URLSearchParams(searchStr.startsWith('?') ? searchStr.slice(1) : searchStr)) {
    // The first occurrence wins, as with a single-valued parameter.
    if (!(key in out)) out[key] = value;
  }
  return out;
}

/** Values to address text; absent values are left out, numbers written plainly. */
export function stringifySearch(search: Raw): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(search)) {
    if (value === undefined || value === null) continue;
    params.set(key, typeof value === 'object' ? JSON.stringify(value) : String(value));
  }
  const text = params.toString();
  return text ? `?${text}` : '';
}
