// Figures and dates in the interface language, on the platform's CLDR data.
// Every function is total: a value it cannot read comes back recognisable
// rather than throwing in the middle of a render.

import { isFrench, isUsableLanguageCode, regionalLocale } from '../i18n/language';

export type SignMode = 'auto' | 'always' | 'never';

export interface MoneyOptions {
  /** ISO currency code; Canadian dollars unless given. */
  currency?: string;
  sign?: SignMode;
  /** Appends a space and the currency code ("$1,234.56 USD"). */
  showCode?: boolean;
}

/** What the list money formatter shows for every amount while amounts are hidden. */
export const LIST_MONEY_MASK = '$••••';

// Building an Intl formatter costs far more than using one, and a long list
// formats hundreds of amounts with the same few settings.
const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function usableLocale(locale: string): string {
  return isUsableLanguageCode(locale) ? locale : 'en';
}

function numberFormat(locale: string, options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const safe = usableLocale(locale);
  const key = safe + JSON.stringify(options);
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(safe, options);
    numberFormats.set(key, format);
  }
  return format;
}

function dateFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const safe = usableLocale(locale);
  const key = safe + JSON.stringify(options);
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(safe, options);
    dateFormats.set(key, format);
  }
  return format;
}

/**
 * Cents as an exact decimal string ("-1234.56"). Amounts are 64-bit cents, and
 * dividing by 100 in floating point would misplace the last digits of large
 * amounts; Intl formats a decimal string exactly.
 */
function centsToDecimal(cents: number | bigint): string {
  let value: bigint;
  if (typeof cents === 'bigint') {
    value = cents;
  } else {
    if (!Number.isFinite(cents)) return 'NaN';
    value = BigInt(Math.round(cents));
  }
  const negative = value < 0n;
  const abs = negative ? -value : value;
  const fraction = (abs % 100n).toString().padStart(2, '0');
  return `${negative ? '-' : ''}${abs / 100n}.${fraction}`;
}

function formatDecimal(format: Intl.NumberFormat, decimal: string): string {
  // The typings predate decimal-string input; the runtime takes it.
  return format.format(decimal as unknown as number);
}

const SIGN_DISPLAY: Record<SignMode, 'auto' | 'exceptZero' | 'never'> = {
  auto: 'auto',
  // A plus sign for gains, a minus for losses, and a bare zero.
  always: 'exceptZero',
  never: 'never',
};

/**
 * Money in `locale`, with the narrow currency symbol and two decimals:
 * "$1,234.56" in English, "1 234,56 $" in French.
 */
export function formatMoney(cents: number | bigint, locale: string, options: MoneyOptions = {}): string {
  const currency = options.currency ?? 'CAD';
  const format = numberFormat(locale, {
    style: 'currency',
    currency,
    currencyDisplay: 'narrowSymbol',
    signDisplay: SIGN_DISPLAY[options.sign ?? 'auto'],
  });
  const text = formatDecimal(format, centsToDecimal(cents));
  return options.showCode ? `${text}\u00a0${currency}` : text;
}

/**
 * The list money formatter: Canadian dollars in the Canadian form of the
 * interface language, or the mask while amounts are hidden.
 */
export function formatListMoney(cents: number | bigint, language: string, hidden: boolean): string {
  if (hidden) return LIST_MONEY_MASK;
  const format = numberFormat(regionalLocale(language), {
    style: 'currency',
    currency: 'CAD',
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  });
  return formatDecimal(format, centsToDecimal(cents));
}

/** A percentage given in percent (12.3 for 12.3 %), with at most one decimal. */
export function formatPercent(percent: number, locale: string): string {
  return numberFormat(locale, { style: 'percent', maximumFractionDigits: 1 }).format(percent / 100);
}

/**
 * The compact form's short word for a power of a thousand in French, as Québec writes it: "k", "M",
 * "G" for billions ("2,5 G $", never "Md $") and "T". Some locale data writes the French of France
 * instead; every French chart reads the same whatever the data.
 */
const FRENCH_COMPACT: Record<string, string> = { Md: 'G', Mds: 'G', Bn: 'T', Bio: 'T' };

/**
 * Chart money in whole dollars and compact form: "$12K", "$2.5B"; "12 k $", "2,5 G $" in French.
 * The one compact money formatter, for every chart axis and label.
 */
export function formatCompactMoney(cents: number, locale: string, currency = 'CAD'): string {
  const french = isFrench(locale);
  const format = numberFormat(french ? 'fr-CA' : locale, {
    style: 'currency',
    currency,
    currencyDisplay: 'narrowSymbol',
    notation: 'compact',
  });
  const value = cents / 100;
  if (!french) return format.format(value);
  return format
    .formatToParts(value)
    .map((part) => (part.type === 'compact' ? (FRENCH_COMPACT[part.value] ?? part.value) : part.value))
    .join('');
}

/** A plain number in `locale`. */
export function formatNumber(value: number, locale: string, options: Intl.NumberFormatOptions = {}): string {
  return numberFormat(locale, options).format(value);
}

/** Kilometres grouped the language's way: "12,345 km", "12 345 km" in French. */
export function formatKilometres(km: number, language = 'en'): string {
  // A no-break space: the unit never goes to the next line without its figure.
  return `${numberFormat(isFrench(language) ? regionalLocale(language) : 'en', { maximumFractionDigits: 0 }).format(km)}\u00a0km`;
}

/** The one-decimal figures that screens write themselves, the language's way: "3.5", "3,5". */
export function formatOneDecimal(value: number, language = 'en'): string {
  // Rounded as toFixed does (halves away from zero); a value that rounds to zero reads "0.0", not "-0.0".
  const rounded = Number(value.toFixed(1)) || 0;
  return formatNumber(rounded, language, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
}

// ---------------------------------------------------------------------------
// Dates

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH = /^(\d{4})-(\d{2})$/;

function calendarDate(year: number, month: number, day: number): Date | null {
  if (month < 1 || month > 12 || day < 1) return null;
  const date = new Date(2000, 0, 1);
  // setFullYear keeps years below 100 literal (the Date constructor would not).
  date.setFullYear(year, month - 1, day);
  // Day 31 of a 30-day month rolls over; such a text is no date.
  return date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

/**
 * Reads "YYYY-MM-DD" or "YYYY-MM" (the first of that month) as a calendar date
 * of the local time zone; anything else is null.
 */
export function parseCalendarDate(text: string): Date | null {
  const day = DAY.exec(text);
  if (day) return calendarDate(Number(day[1]), Number(day[2]), Number(day[3]));
  const month = MONTH.exec(text);
  if (month) return calendarDate(Number(month[1]), Number(month[2]), 1);
  return null;
}

type DateInput = Date | string;

function formatDate(value: DateInput, locale: string, options: Intl.DateTimeFormatOptions): string {
  const date = typeof value === 'string' ? parseCalendarDate(value) : value;
  // An unreadable date is shown as it came rather than as "Invalid Date".
  if (!date || Number.isNaN(date.getTime())) return String(value);
  return dateFormat(locale, options).format(date);
}

/** "January 2026", "janvier 2026". */
export function formatMonthYear(value: DateInput, locale: string): string {
  return formatDate(value, locale, { month: 'long', year: 'numeric' });
}

/** "January", "janvier". */
export function formatMonthName(value: DateInput, locale: string): string {
  return formatDate(value, locale, { month: 'long' });
}

/**
 * The shortened month names of French, one set as Québec writes them ("juill.", never "juil."):
 * every French date shortened here and in the date picker reads from it.
 */
export const FRENCH_SHORT_MONTHS: readonly string[] = [
  'janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juill.', 'août', 'sept.', 'oct.', 'nov.', 'déc.',
];

function asDate(value: DateInput): Date | null {
  const date = typeof value === 'string' ? parseCalendarDate(value) : value;
  return date && !Number.isNaN(date.getTime()) ? date : null;
}

/** The month's short name: "Jan", "Sep"; "janv.", "juill." in French. */
export function formatShortMonth(value: DateInput, locale: string): string {
  const date = asDate(value);
  if (!date) return String(value);
  return isFrench(locale) ? FRENCH_SHORT_MONTHS[date.getMonth()]! : formatDate(date, locale, { month: 'short' });
}

/** The day of the month as French writes it in a date: "1er" for the first, else the number. */
function frenchDay(date: Date): string {
  return date.getDate() === 1 ? '1er' : String(date.getDate());
}

/** "Jan 5", "5 janv.", "1er juill.". */
export function formatMonthDay(value: DateInput, locale: string): string {
  const date = asDate(value);
  if (!date) return String(value);
  if (isFrench(locale)) return `${frenchDay(date)} ${FRENCH_SHORT_MONTHS[date.getMonth()]}`;
  return formatDate(date, locale, { month: 'short', day: 'numeric' });
}

/** "Jan 5, 2026", "5 janv. 2026", "1er janv. 2026". */
export function formatMonthDayYear(value: DateInput, locale: string): string {
  const date = asDate(value);
  if (!date) return String(value);
  if (isFrench(locale)) return `${formatMonthDay(date, locale)} ${date.getFullYear()}`;
  return formatDate(date, locale, { month: 'short', day: 'numeric', year: 'numeric' });
}

/** "’26": a short year always takes the typographic apostrophe. */
function shortYear(date: Date): string {
  return '’' + String(date.getFullYear() % 100).padStart(2, '0');
}

/** "Jan ’26", "janv. ’26": the month labels of the charts. */
export function formatShortMonthYear(value: DateInput, locale: string): string {
  const date = asDate(value);
  if (!date) return String(value);
  return `${formatShortMonth(date, locale)} ${shortYear(date)}`;
}

/** "Jan 5 ’26", "1er janv. ’26": net-worth points that span more than one calendar year. */
export function formatMonthDayShortYear(value: DateInput, locale: string): string {
  const date = asDate(value);
  if (!date) return String(value);
  return `${formatMonthDay(date, locale)} ${shortYear(date)}`;
}

// ---------------------------------------------------------------------------
// Relative ages

const MS_PER_DAY = 86_400_000;
const STAMP = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?$/;

/**
 * A moment from the backend: a Date, epoch milliseconds, an ISO text with a
 * zone, or the database's zone-less stamp "YYYY-MM-DD HH:MM:SS", which is UTC.
 */
export function parseMoment(value: Date | number | string): number | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value.getTime();
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  const stamp = STAMP.exec(value);
  if (stamp) {
    const [, y, mo, d, h, mi, s, ms] = stamp;
    return Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s ?? 0), Number((ms ?? '0').padEnd(3, '0')));
  }
  const day = parseCalendarDate(value);
  if (day) return day.getTime();
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? null : parsed;
}

/** Whole days since `then`, never below 0 (a clock running behind reads "today"). */
export function ageInDays(then: number, now: number): number {
  return Math.max(0, Math.floor((now - then) / MS_PER_DAY));
}

/**
 * How long ago something was updated, in the CLDR words of `locale`: days
 * under two weeks ("today", "yesterday"), then weeks, then from 60 days months.
 */
export function formatRelativeAge(updated: Date | number | string, locale: string, now: number = Date.now()): string {
  const then = parseMoment(updated);
  if (then === null) return String(updated);
  const days = ageInDays(then, now);
  const format = new Intl.RelativeTimeFormat(usableLocale(locale), { numeric: 'auto' });
  if (days < 14) return format.format(-days, 'day');
  if (days < 60) return format.format(-Math.round(days / 7), 'week');
  return format.format(-Math.round(days / 30), 'month');
}
