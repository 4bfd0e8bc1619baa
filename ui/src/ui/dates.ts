// Calendar dates as local year, month and day; no time of day and no time zone.

import { formatMonthDayYear } from '../lib/format';

/** Reads "yyyy-MM-dd"; anything else, or a day that does not exist, is no date. */
export function parseIsoDate(text: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? '');
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1) return null;
  const date = new Date(year, month - 1, day);
  date.setFullYear(year);
  return date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

export function toIsoDate(date: Date): string {
  const y = String(date.getFullYear()).padStart(4, '0');
  const m = String(date.getMonth() + 1).padStart(2, '0');
  const d = String(date.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

export function sameDay(a: Date | null | undefined, b: Date | null | undefined): boolean {
  return !!a && !!b && a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function startOfMonth(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), 1);
}

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

/** The same day in another month, or that month's last day when it is shorter. */
export function addMonths(date: Date, months: number): Date {
  const first = new Date(date.getFullYear(), date.getMonth() + months, 1);
  const last = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  return new Date(first.getFullYear(), first.getMonth(), Math.min(date.getDate(), last));
}

export function monthIndex(date: Date): number {
  return date.getFullYear() * 12 + date.getMonth();
}

/** Six weeks from the Sunday on or before the month's first day. */
export function monthGrid(month: Date): Date[] {
  const first = startOfMonth(month);
  const start = addDays(first, -first.getDay());
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

/** The date as the interface language writes it: "Jan 5, 2026", "5 janv. 2026". */
export function formatPickerDate(date: Date, language = 'en'): string {
  return formatMonthDayYear(date, language);
}

// Month names in both languages, without accents and in lower case, January first.
const MONTH_NAMES: readonly (readonly string[])[] = [
  ['january', 'janvier'],
  ['february', 'fevrier'],
  ['march', 'mars'],
  ['april', 'avril'],
  ['may', 'mai'],
  ['june', 'juin'],
  ['july', 'juillet'],
  ['august', 'aout'],
  ['september', 'septembre'],
  ['october', 'octobre'],
  ['november', 'novembre'],
  ['december', 'decembre'],
];

/** Lower case without accents: "Déc" gives "dec", "AOÛT" gives "aout". */
function fold(text: string): string {
  return text.normalize('NFD').replace(/\p{Mn}/gu, '').toLowerCase();
}

/**
 * The month (0 to 11) a written month names: the start, three letters at least, of a month's
 * name in English or French ("dec", "déc", "juil", "sept", "August"), whatever its case and
 * accents; null for anything else or a start two months share ("jui").
 */
function monthNamed(word: string): number | null {
  const folded = fold(word);
  if (folded.length < 3) return null;
  const found = new Set<number>();
  MONTH_NAMES.forEach((names, month) => {
    if (names.some((name) => name.startsWith(folded))) found.add(month);
  });
  return found.size === 1 ? [...found][0]! : null;
}

function dayOf(year: string, month: number | null, day: string): Date | null {
  if (month === null) return null;
  return parseIsoDate(`${year}-${String(month + 1).padStart(2, '0')}-${day.padStart(2, '0')}`);
}

/**
 * Reads a date typed into the date picker, whatever the interface language: "2026-01-05" (or
 * with slashes or dots), the English way "Jan 5, 2026" (the comma optional) or the French way
 * "5 janv. 2026" ("1er" for the first; the month written in full or shortened, with or without
 * its dot, any case, accents optional); anything else, or a day that does not exist, is no date.
 */
export function readTypedDate(text: string): Date | null {
  const trimmed = text.trim();
  const numeric = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(trimmed);
  if (numeric) {
    return parseIsoDate(`${numeric[1]}-${numeric[2]!.padStart(2, '0')}-${numeric[3]!.padStart(2, '0')}`);
  }
  const monthFirst = /^(\p{L}+)\.?\s+(\d{1,2}),?\s+(\d{4})$/u.exec(trimmed);
  if (monthFirst) return dayOf(monthFirst[3]!, monthNamed(monthFirst[1]!), monthFirst[2]!);
  const dayFirst = /^(\d{1,2})(er)?\s+(\p{L}+)\.?\s+(\d{4})$/iu.exec(trimmed);
  if (!dayFirst || (dayFirst[2] && Number(dayFirst[1]) !== 1)) return null;
  return dayOf(dayFirst[4]!, monthNamed(dayFirst[3]!), dayFirst[1]!);
}
