// What the two insights screens share and compute themselves: the cost groups
// (bills or changeable spending, decided by the category's name alone), the
// monthly spending chart's points, average and caption, and the axis text.

import { formatCompactMoney, formatMonthName, formatNumber, formatShortMonthYear } from '../../../lib/format';
import type { MonthlySpendTotal } from '../../../types';

export type CostGroup = 'all' | 'bills' | 'changeable';
export const COST_GROUPS: readonly CostGroup[] = ['all', 'bills', 'changeable'];
export const COST_GROUP_LABEL_KEYS: Record<CostGroup, string> = {
  all: 'insights.costGroupAll',
  bills: 'insights.costGroupBills',
  changeable: 'insights.costGroupChangeable',
};

/** Words whose presence anywhere in a lower-cased category name marks a bill, in English and French. */
export const BILL_KEYWORDS: readonly string[] = [
  'mortgage', 'rent', 'housing', 'insurance', 'utilit', 'hydro', 'electric', 'heating', 'water bill',
  'internet', 'phone', 'loan', 'debt', 'property tax', 'condo', 'daycare', 'childcare', 'tuition',
  'hypoth', 'loyer', 'logement', 'assurance', 'électricit', 'electricit', 'chauffage', 'téléphone',
  'telephone', 'prêt', 'pret', 'dette', 'impôt', 'impot', 'taxe', 'garderie', 'scolarit',
];

export function isBill(categoryName: string): boolean {
  const lower = categoryName.toLocaleLowerCase();
  return BILL_KEYWORDS.some((word) => lower.includes(word));
}

/** The rows of one cost group, in their order. */
export function inCostGroup<T extends { category_name: string }>(rows: readonly T[], group: CostGroup): T[] {
  if (group === 'all') return [...rows];
  return rows.filter((row) => isBill(row.category_name) === (group === 'bills'));
}

/** The local clock's month, "YYYY-MM". */
export function currentMonthKey(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${String(now.getMonth() + 1).padStart(2, '0')}`;
}

export interface ChartPoint {
  month: string;
  /** "Mar ’25", or the month text as it came when it is not "YYYY-MM". */
  label: string;
  totalCents: number;
  isCurrent: boolean;
}

export type ChartCaption =
  | { key: 'insights.avgNoCompletedMonths' }
  | { key: 'insights.avgCompletedMonths' | 'insights.avgCompletedMonthsPartial'; months: number; first: string; last: string; current: string };

export interface MonthlyChartModel {
  points: ChartPoint[];
  /** The average of the completed months, rounded to a cent (halves up); 0 without one. */
  averageCents: number;
  caption: ChartCaption;
  current: ChartPoint | null;
  /** Whole dollars in compact notation from a total of $10,000.00. */
  compact: boolean;
}

const MONTH_KEY = /^\d{4}-(0[1-9]|1[0-2])$/;

function capitalised(text: string, locale: string): string {
  return text.charAt(0).toLocaleUpperCase(locale) + text.slice(1);
}

/** The chart of a list of month totals (month order), as drawn on `currentMonth`. */
export function monthlyChartModel(rows: readonly MonthlySpendTotal[], locale: string, currentMonth: string): MonthlyChartModel {
  const points = rows
    .filter((row) => row.month <= currentMonth)
    .map((row) => ({
      month: row.month,
      label: MONTH_KEY.test(row.month) ? formatShortMonthYear(row.month, locale) : row.month,
      totalCents: row.total_cents,
      isCurrent: row.month === currentMonth,
    }));
  const completed = points.filter((p) => !p.isCurrent);
  const current = points.find((p) => p.isCurrent) ?? null;
  const sum = completed.reduce((acc, p) => acc + p.totalCents, 0);
  const averageCents = completed.length === 0 ? 0 : Math.floor(sum / completed.length + 0.5);
  const longName = (month: string) => (MONTH_KEY.test(month) ? formatMonthName(month, locale) : month);
  const caption: ChartCaption =
    completed.length === 0
      ? { key: 'insights.avgNoCompletedMonths' }
      : {
          key: current ? 'insights.avgCompletedMonthsPartial' : 'insights.avgCompletedMonths',
          months: completed.length,
          first: longName(completed[0]!.month),
          last: longName(completed[completed.length - 1]!.month),
          // It begins a sentence; French month names are written in lower case.
          current: current ? capitalised(longName(current.month), locale) : '',
        };
  const largest = Math.max(0, ...points.map((p) => p.totalCents));
  return { points, averageCents, caption, current, compact: largest >= 1_000_000 };
}

/** An axis value in cents as whole Canadian dollars with the narrow symbol, compact when asked. */
export function formatAxisDollars(cents: number, locale: string, compact: boolean): string {
  if (compact) return formatCompactMoney(cents, locale);
  return formatNumber(Math.round(cents / 100), locale, {
    style: 'currency',
    currency: 'CAD',
    currencyDisplay: 'narrowSymbol',
    maximumFractionDigits: 0,
  });
}

export type SortDirection = 'asc' | 'desc';

/** Sorted ascending by `value`, then reversed for a descending order; the sort is stable. */
export function sortRows<T>(rows: readonly T[], compare: (a: T, b: T) => number, direction: SortDirection): T[] {
  const sorted = [...rows].sort(compare);
  return direction === 'desc' ? sorted.reverse() : sorted;
}

/** Choosing the column in use flips it; another column starts ascending for names, descending for figures. */
export function nextSort<C extends string>(current: { column: C; direction: SortDirection }, column: C, nameColumn: C) {
  if (current.column === column) return { column, direction: current.direction === 'asc' ? ('desc' as const) : ('asc' as const) };
  return { column, direction: column === nameColumn ? ('asc' as const) : ('desc' as const) };
}

/** A whole percent of `part` in `whole`, halves up; 0 when the whole is 0. */
export function sharePercent(part: number, whole: number): number {
  if (whole <= 0) return 0;
  return Math.floor((part / whole) * 100 + 0.5);
}

export interface ShareRow {
  key: string;
  name: string;
  cents: number;
  percent: number;
  /** 1 to 8; 8 is the remainder. */
  colour: 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;
  isRemainder: boolean;
}

/**
 * The segments of the category share bar: the rows above 0, largest first, one
 * segment each for the first seven and the rest added into one remainder.
 */
export function shareRows(rows: readonly { category_id: number; category_name: string; spent_cents: number }[], remainderName: string): ShareRow[] {
  const kept = rows.filter((r) => r.spent_cents > 0).sort((a, b) => b.spent_cents - a.spent_cents);
  const whole = kept.reduce((acc, r) => acc + r.spent_cents, 0);
  const out: ShareRow[] = kept.slice(0, 7).map((r, i) => ({
    key: String(r.category_id),
    name: r.category_name,
    cents: r.spent_cents,
    percent: sharePercent(r.spent_cents, whole),
    colour: (i + 1) as ShareRow['colour'],
    isRemainder: false,
  }));
  const rest = kept.slice(7);
  if (rest.length > 0) {
    const cents = rest.reduce((acc, r) => acc + r.spent_cents, 0);
    out.push({ key: 'remainder', name: remainderName, cents, percent: sharePercent(cents, whole), colour: 8, isRemainder: true });
  }
  return out;
}
