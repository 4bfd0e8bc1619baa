// The net-worth screen's figures: the breakdown of a snapshot as rows of a table
// and segments of a bar, and the scale and labels of the history chart.

import type { NetWorthBreakdown, NetWorthSnapshot } from '../../../types';

/** The ten parts of a snapshot with their dictionary keys, in the order the snapshot stores them. */
export const BREAKDOWN_PARTS = [
  ['cash_cents', 'dashboard.cash'],
  ['crypto_cents', 'accounts.typeCrypto'],
  ['housing_cents', 'assets.typeRealEstate'],
  ['tfsa_cents', 'accounts.typeTFSA'],
  ['rrsp_cents', 'accounts.typeRRSP'],
  ['fhsa_cents', 'accounts.typeFHSA'],
  ['non_registered_cents', 'accounts.typeNonRegistered'],
  ['business_cents', 'assets.typeBusiness'],
  ['vehicles_cents', 'assets.typeVehicle'],
  ['other_cents', 'assets.typeOther'],
] as const satisfies readonly (readonly [keyof NetWorthBreakdown, string])[];

export type BreakdownPart = (typeof BREAKDOWN_PARTS)[number][0];

/** A stored breakdown read by key; a missing or unreadable part counts as 0, unreadable text as null. */
export function parseBreakdown(text: string): NetWorthBreakdown | null {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return null;
  const source = raw as Record<string, unknown>;
  const parts = {} as NetWorthBreakdown;
  for (const [key] of BREAKDOWN_PARTS) {
    const value = source[key];
    parts[key] = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  }
  return parts;
}

export interface BreakdownRow {
  part: BreakdownPart;
  labelKey: string;
  cents: number;
  /** Percent of what the positive parts add up to; 0 for a part at or below 0. */
  share: number;
}

export interface BreakdownTable {
  /** The parts other than 0, largest first. */
  rows: BreakdownRow[];
  /** What the cards owed that day: the parts minus the day's total, never below 0. */
  debtsCents: number;
  totalCents: number;
}

/** The snapshot as the breakdown shows it: parts largest first with their shares, then the debts and the total. */
export function breakdownTable(snapshot: Pick<NetWorthSnapshot, 'total_cents' | 'breakdown_json'>): BreakdownTable | null {
  const parts = parseBreakdown(snapshot.breakdown_json);
  if (!parts) return null;
  const positive = BREAKDOWN_PARTS.reduce((sum, [key]) => sum + Math.max(0, parts[key]), 0);
  const all = BREAKDOWN_PARTS.reduce((sum, [key]) => sum + parts[key], 0);
  const rows = BREAKDOWN_PARTS.filter(([key]) => parts[key] !== 0)
    .map(([part, labelKey]) => ({
      part,
      labelKey,
      cents: parts[part],
      share: positive > 0 && parts[part] > 0 ? (parts[part] / positive) * 100 : 0,
    }))
    .sort((a, b) => b.cents - a.cents);
  return { rows, debtsCents: Math.max(0, all - snapshot.total_cents), totalCents: snapshot.total_cents };
}

/** The chart's value range: the lowest and highest totals, widened so a flat line sits mid-height and 0 stays in view when near. */
export function chartDomain(values: readonly number[]): [number, number] {
  if (values.length === 0) return [0, 1];
  let lo = Math.min(...values);
  let hi = Math.max(...values);
  if (lo === hi) {
    const pad = Math.max(Math.abs(lo) * 0.1, 100_00);
    return [lo - pad, hi + pad];
  }
  const pad = (hi - lo) * 0.08;
  lo -= pad;
  hi += pad;
  // A range that nearly reaches 0 from above starts at 0, so the line is not read as a crash.
  if (lo > 0 && lo < (hi - lo) * 0.5) lo = 0;
  return [lo, hi];
}

const DAY_MS = 86_400_000;

/** A "YYYY-MM-DD" date as whole days since 1970-01-01. */
export function dayNumber(date: string): number {
  const [y, m, d] = date.split('-').map(Number);
  return Math.round(Date.UTC(y!, (m ?? 1) - 1, d ?? 1) / DAY_MS);
}

/** Whole days since 1970-01-01 as "YYYY-MM-DD". */
export function dayText(day: number): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

/**
 * The dates under the time axis: the first and last day and evenly spaced days
 * between them, at most `most`, each day once.
 */
export function axisDates(first: string, last: string, most: number): string[] {
  const from = dayNumber(first);
  const to = dayNumber(last);
  const count = Math.max(1, Math.min(most, to - from + 1));
  if (count === 1) return [first];
  const days = Array.from({ length: count }, (_, k) => Math.round(from + ((to - from) * k) / (count - 1)));
  return [...new Set(days)].map(dayText);
}

/** Whether the points lie in more than one calendar year, so their labels need the year. */
export function spansYears(dates: readonly string[]): boolean {
  return new Set(dates.map((d) => d.slice(0, 4))).size > 1;
}
