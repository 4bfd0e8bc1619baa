// How the money input turns typed text into cents and cents into text. French
// writes amounts its own way ("1 234,56"); both languages read what is
// unambiguous in either way and refuse, with a reason, what is not.

import { formatNumber } from '../lib/format';
import { isFrench } from '../i18n/language';

/** More integer digits than this cannot be typed, so every amount stays exact in cents. */
export const MAX_INTEGER_DIGITS = 12;

/** The decimal separator the field writes: a comma in French, a dot otherwise. */
const decimalSeparator = (language: string) => (isFrench(language) ? ',' : '.');

/** The field's digit grouping: the language's own in French (1 234), English otherwise (1,234). */
const groupLocale = (language: string) => (isFrench(language) ? language : 'en-US');

function splitCents(cents: number): { sign: string; dollars: number; rest: string } {
  const abs = Math.abs(cents);
  return {
    sign: cents < 0 ? '-' : '',
    dollars: Math.floor(abs / 100),
    rest: String(abs % 100).padStart(2, '0'),
  };
}

/** The field's placeholder: 0.00, or 0,00 in French. */
export function moneyPlaceholder(language: string): string {
  return `0${decimalSeparator(language)}00`;
}

/** The field's text at rest: empty for 0 (the placeholder shows), else 1,234.56 (1 234,56 in French). */
export function moneyFieldText(cents: number, language = 'en'): string {
  if (cents === 0) return '';
  const { sign, dollars, rest } = splitCents(cents);
  const grouped = formatNumber(dollars, groupLocale(language), { maximumFractionDigits: 0 });
  return `${sign}${grouped}${decimalSeparator(language)}${rest}`;
}

/** The field's text when editing starts: 1234.56 (1234,56 in French), without grouping. */
export function moneyEditText(cents: number, language = 'en'): string {
  const { sign, dollars, rest } = splitCents(cents);
  return `${sign}${dollars}${decimalSeparator(language)}${rest}`;
}

/** Why a text is not read as an amount; the field says so beside itself. */
export type MoneyFault = 'notANumber' | 'ambiguous' | 'tooManyDecimals' | 'tooLong';

export type MoneyReading = { cents: number; fault?: undefined } | { fault: MoneyFault; cents?: undefined };

// Any space groups digits: a plain one, a no-break one or a narrow no-break one.
const SPACES = /[\s\u00a0\u202f]/g;

/**
 * Reads what the user typed, exactly, or says why it cannot. A dollar sign
 * before or after is allowed and spaces group digits. A dot or a comma followed
 * by at most two digits marks the cents in either language; with both, the
 * last one does. A lone comma followed by exactly three digits groups
 * thousands in English; in French it could be either, so it is refused
 * instead of guessed. Before a comma, a number that does not start with 1
 * to 9 groups nothing ("0,015" has three decimals), nor in French one whose
 * digits spaces group ("250 000,559"). A lone dot always marks
 * the cents. Letters, signs, a third decimal and more than 12 digits before
 * the cents are refused.
 */
export function readMoneyText(raw: string, language: string): MoneyReading {
  const text = raw.trim().replace(/^\$\s*/, '').replace(/\s*\$$/, '').replace(SPACES, '');
  if (text === '') return { cents: 0 };
  // A lone separator is where typing ".5" starts.
  if (text === '.' || text === ',') return { cents: 0 };
  if (!/^[0-9.,]+$/.test(text) || !/\d/.test(text)) return { fault: 'notANumber' };
  const dots = text.split('.').length - 1;
  const commas = text.split(',').length - 1;
  let whole = text;
  let decimals = '';
  const splitAt = (separator: string) => {
    const at = text.lastIndexOf(separator);
    whole = text.slice(0, at);
    decimals = text.slice(at + 1);
  };
  if (dots > 0 && commas > 0) {
    // Both: the last one marks the cents and may appear once; the other groups.
    const decimal = text.lastIndexOf('.') > text.lastIndexOf(',') ? '.' : ',';
    if ((decimal === '.' ? dots : commas) > 1) return { fault: 'notANumber' };
    splitAt(decimal);
    if (!groupedWell(whole, decimal === '.' ? ',' : '.')) return { fault: 'notANumber' };
  } else if (dots + commas > 1) {
    // One kind several times: it groups thousands.
    if (!groupedWell(text, dots > 0 ? '.' : ',')) return { fault: 'notANumber' };
  } else if (dots + commas === 1) {
    const separator = dots > 0 ? '.' : ',';
    const at = text.indexOf(separator);
    // Only a comma after a whole number that starts with 1 to 9 may group
    // thousands ("0,015" and ",015" have decimals), and in French not after
    // digits already grouped by spaces ("250 000,559").
    const spaced = /\d[\s\u00a0\u202f]+\d/.test(raw.slice(0, raw.lastIndexOf(',')));
    const mayGroup = /^[1-9]/.test(text) && !(spaced && isFrench(language));
    if (separator === ',' && text.length - at - 1 === 3 && mayGroup) {
      if (isFrench(language) || !groupedWell(text, ',')) return { fault: 'ambiguous' };
    } else {
      splitAt(separator);
    }
  }
  if (decimals.length > 2) return { fault: 'tooManyDecimals' };
  const digits = whole.replace(/[.,]/g, '').replace(/^0+/, '');
  if (digits.length > MAX_INTEGER_DIGITS) return { fault: 'tooLong' };
  return { cents: Number(digits || '0') * 100 + Number((decimals + '00').slice(0, 2)) };
}

/** Digits grouped by `separator` in threes after a first group of one to three that is not 0. */
function groupedWell(text: string, separator: string): boolean {
  const groups = text.split(separator);
  return /^[1-9]\d{0,2}$/.test(groups[0]!) && groups.slice(1).every((g) => /^\d{3}$/.test(g));
}
