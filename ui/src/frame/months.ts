// Month arithmetic and names for the month navigator and the period hook.

import { formatShortMonth } from '../lib/format';

export interface YearMonth {
  year: number;
  /** 1 to 12. */
  month: number;
}

/** The month of a "YYYY-MM" text that already passed validation. */
export function parsePeriodKey(key: string): YearMonth {
  return { year: Number(key.slice(0, 4)), month: Number(key.slice(5, 7)) };
}

export function periodKey({ year, month }: YearMonth): string {
  return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}`;
}

export function currentMonth(now: Date = new Date()): YearMonth {
  return { year: now.getFullYear(), month: now.getMonth() + 1 };
}

/** The month `delta` months after `ym` (before it when negative). */
export function addMonths({ year, month }: YearMonth, delta: number): YearMonth {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1 };
}

function monthDate({ year, month }: YearMonth): Date {
  const date = new Date(2000, 0, 1);
  // setFullYear keeps years below 100 literal.
  date.setFullYear(year, month - 1, 1);
  return date;
}

/** "March 2025", "mars 2025". */
export function monthYearLabel(ym: YearMonth, locale: string): string {
  return new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric' }).format(monthDate(ym));
}

/** "March", "mars". */
export function longMonthName(ym: YearMonth, locale: string): string {
  return new Intl.DateTimeFormat(locale, { month: 'long' }).format(monthDate(ym));
}

/** "Mar", "mars", "juill.". */
export function shortMonthName(ym: YearMonth, locale: string): string {
  return formatShortMonth(monthDate(ym), locale);
}
