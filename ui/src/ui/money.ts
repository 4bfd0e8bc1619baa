// How the money input turns typed text into cents and cents into text. The
// rules are the same in both languages, except that French writes amounts its
// own way ("1 234,56") and reads "12,50" as twelve dollars fifty.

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

// A trailing comma counts too, so the amount can be typed one key at a time.
const FRENCH_DECIMAL_COMMA = /^[^,]*,\d{0,2}$/;

/**
 * Keeps the digits and one dot, with at most two digits after it: the clean
 * text, whatever the language. In French a comma is the decimal separator when
 * the text has no dot and its only comma is either the one the field already
 * showed (`decimalShown`) or followed by at most two digits; any other comma
 * groups digits, as in English.
 */
export function cleanTypedText(raw: string, language: string, decimalShown = false): string {
  let text = raw;
  if (isFrench(language) && !text.includes('.') && (decimalShown || FRENCH_DECIMAL_COMMA.test(text))) {
    text = text.replace(',', '.');
  }
  text = text.replace(/[^0-9.]/g, '');
  const dot = text.indexOf('.');
  if (dot < 0) return text;
  const decimals = text.slice(dot + 1).replace(/\./g, '').slice(0, 2);
  return `${text.slice(0, dot)}.${decimals}`;
}

/** The digits before the decimal separator of `text` (a dot unless given). */
function integerDigits(text: string, separator = '.'): number {
  const at = text.indexOf(separator);
  return (at < 0 ? text : text.slice(0, at)).replace(/\D/g, '').length;
}

/** Reads cleaned text exactly: "" and "." are 0, "5." is 500, ".5" is 50. */
export function centsOfCleanText(text: string): number {
  const dot = text.indexOf('.');
  const whole = dot < 0 ? text : text.slice(0, dot);
  const decimals = dot < 0 ? '' : text.slice(dot + 1);
  return (whole === '' ? 0 : Number(whole)) * 100 + Number((decimals + '00').slice(0, 2));
}

/**
 * One change of the field's text (`previousText` is what it showed). Answers
 * the new text, with the language's decimal separator, and the amount it
 * reports, or null when the change is refused (it would pass the digit cap);
 * a field that already holds more digits may still shrink.
 */
export function typeIntoMoneyField(
  raw: string,
  previousText: string,
  language: string,
): { text: string; cents: number } | null {
  const french = isFrench(language);
  // A dot typed into a French field that already shows its decimal comma changes nothing.
  const decimalShown = french && previousText.includes(',');
  const typed = decimalShown && raw.replace(/\./g, '') === previousText ? previousText : raw;
  const clean = cleanTypedText(typed, language, decimalShown);
  const digits = integerDigits(clean);
  if (digits > MAX_INTEGER_DIGITS && digits > integerDigits(previousText, decimalSeparator(language))) return null;
  return { text: french ? clean.replace('.', ',') : clean, cents: centsOfCleanText(clean) };
}
