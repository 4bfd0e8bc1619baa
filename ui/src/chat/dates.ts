// The dates the chat writes out: the long date of the freshness line and the month of a starter.

import { formatMonthName } from '../lib/format';

const ENGLISH_ORDINAL: Record<string, string> = { one: 'st', two: 'nd', few: 'rd', other: 'th' };

/** "December 14th, 2026" in English, "14 décembre 2026" ("1er décembre 2026") in French. */
export function formatLongDate(date: Date, language: string): string {
  if (language.startsWith('fr')) {
    const monthYear = new Intl.DateTimeFormat('fr-CA', { month: 'long', year: 'numeric' }).format(date);
    return `${date.getDate() === 1 ? '1er' : date.getDate()} ${monthYear}`;
  }
  const month = new Intl.DateTimeFormat('en-CA', { month: 'long' }).format(date);
  const day = date.getDate();
  const suffix = ENGLISH_ORDINAL[new Intl.PluralRules('en', { type: 'ordinal' }).select(day)] ?? 'th';
  return `${month} ${day}${suffix}, ${date.getFullYear()}`;
}

/** The stand-alone name of the calendar month before `date`'s, in the interface language. */
export function previousMonthName(date: Date, language: string): string {
  const previous = new Date(date.getFullYear(), date.getMonth() - 1, 1);
  return formatMonthName(previous, language.startsWith('fr') ? 'fr-CA' : 'en-CA');
}
