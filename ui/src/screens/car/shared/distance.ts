// How a typed distance or count is read. Kilometres are whole: the digits may
// be grouped the way the language writes them (87,450 in English, 87 450 in
// French), a decimal is refused with its reason, and nothing typed is dropped.

import type { TFunction } from 'i18next';
import { isFrench } from '../../../i18n/language';

/** The most a reading or an interval may be, as the backend keeps them. */
export const MAX_KM = 10_000_000;

/** Why a text is not read as kilometres; the form says so beside the field. */
export type KmFault = 'notANumber' | 'decimals' | 'ambiguous' | 'tooLarge';

export type KmReading = { km: number; fault?: undefined } | { fault: KmFault; km?: undefined };

// Any space groups digits: a plain one, a no-break one or a narrow no-break one.
const SPACES = /[\s\u00a0\u202f]/g;

/**
 * Reads a whole number of kilometres, or says why it cannot. Spaces group
 * digits in both languages; a comma followed by three digits groups them in
 * English and could be either in French, so it is refused there instead of
 * guessed (unless spaces already group the digits before it: "87 450,5" has a
 * decimal comma). One kind of separator repeated groups thousands. Any other
 * dot or comma marks decimals, which kilometres do not have.
 */
export function readKilometres(raw: string, language: string): KmReading {
  const text = raw.trim().replace(SPACES, '');
  if (!/^[0-9.,]+$/.test(text) || !/\d/.test(text)) return { fault: 'notANumber' };
  const dots = text.split('.').length - 1;
  const commas = text.split(',').length - 1;
  if (dots > 0 && commas > 0) {
    // Both: the last one marks decimals and may appear once; the other groups.
    const decimal = text.lastIndexOf('.') > text.lastIndexOf(',') ? '.' : ',';
    if ((decimal === '.' ? dots : commas) > 1) return { fault: 'notANumber' };
    const whole = text.slice(0, text.lastIndexOf(decimal));
    return groupedWell(whole, decimal === '.' ? ',' : '.') ? { fault: 'decimals' } : { fault: 'notANumber' };
  }
  if (dots + commas > 1) {
    if (!groupedWell(text, dots > 0 ? '.' : ',')) return { fault: 'notANumber' };
  } else if (commas === 1) {
    const spaced = /\d[\s\u00a0\u202f]+\d/.test(raw.slice(0, raw.lastIndexOf(',')));
    const mayGroup = text.length - text.indexOf(',') - 1 === 3 && /^[1-9]/.test(text) && !(spaced && isFrench(language));
    if (!mayGroup) return { fault: 'decimals' };
    if (isFrench(language) || !groupedWell(text, ',')) return { fault: 'ambiguous' };
  } else if (dots === 1) {
    return { fault: 'decimals' };
  }
  const digits = text.replace(/[.,]/g, '').replace(/^0+(?=\d)/, '');
  if (digits.length > String(MAX_KM).length || Number(digits) > MAX_KM) return { fault: 'tooLarge' };
  return { km: Number(digits) };
}

/** The kilometres typed, or why they are refused, in the interface's words. */
export function kilometresTyped(
  t: TFunction,
  text: string,
  language: string,
): { km: number; refusal?: undefined } | { refusal: string; km?: undefined } {
  const reading = readKilometres(text, language);
  return reading.fault === undefined ? { km: reading.km } : { refusal: t(`maintenance.km.${reading.fault}`) };
}

/** A whole number of months (digits only), or null. */
export function wholeMonths(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isSafeInteger(n) ? n : null;
}

/** Digits grouped by `separator` in threes after a first group of one to three that is not 0. */
function groupedWell(text: string, separator: string): boolean {
  const groups = text.split(separator);
  return /^[1-9]\d{0,2}$/.test(groups[0]!) && groups.slice(1).every((g) => /^\d{3}$/.test(g));
}
