// How the money input turns typed text into cents and cents into text. The
// rules are the same in both languages, except that French reads "12,50" as
// twelve dollars fifty, the way amounts are written there.

/** More integer digits than this cannot be typed, so every amount stays exact in cents. */
export const MAX_INTEGER_DIGITS = 12;

const grouping = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

function splitCents(cents: number): { sign: string; dollars: number; rest: string } {
  const abs = Math.abs(cents);
  return {
    sign: cents < 0 ? '-' : '',
    dollars: Math.floor(abs / 100),
    rest: String(abs % 100).padStart(2, '0'),
  };
}

/** The field's text at rest: empty for 0 (the placeholder shows), else 1,234.56 in every language. */
export function moneyFieldText(cents: number): string {
  if (cents === 0) return '';
  const { sign, dollars, rest } = splitCents(cents);
  return `${sign}${grouping.format(dollars)}.${rest}`;
}

/** The field's text when editing starts: 1234.56, without separators. */
export function moneyEditText(cents: number): string {
  const { sign, dollars, rest } = splitCents(cents);
  return `${sign}${dollars}.${rest}`;
}

// A trailing comma counts too, so the amount can be typed one key at a time.
const FRENCH_DECIMAL_COMMA = /^[^,]*,\d{0,2}$/;

/** Keeps the digits and one dot, with at most two digits after it. */
export function cleanTypedText(raw: string, language: string): string {
  let text = raw;
  if (language.startsWith('fr') && !text.includes('.') && FRENCH_DECIMAL_COMMA.test(text)) {
    text = text.replace(',', '.');
  }
  text = text.replace(/[^0-9.]/g, '');
  const dot = text.indexOf('.');
  if (dot < 0) return text;
  const decimals = text.slice(dot + 1).replace(/\./g, '').slice(0, 2);
  return `${text.slice(0, dot)}.${decimals}`;
}

function integerDigits(text: string): number {
  const dot = text.indexOf('.');
  return (dot < 0 ? text : text.slice(0, dot)).replace(/\D/g, '').length;
}

/** Reads cleaned text exactly: "" and "." are 0, "5." is 500, ".5" is 50. */
export function centsOfCleanText(text: string): number {
  const dot = text.indexOf('.');
  const whole = dot < 0 ? text : text.slice(0, dot);
  const decimals = dot < 0 ? '' : text.slice(dot + 1);
  return (whole === '' ? 0 : Number(whole)) * 100 + Number((decimals + '00').slice(0, 2));
}

/**
 * One change of the field's text. Answers the new text and the amount it
 * reports, or null when the change is refused (it would pass the digit cap);
 * a field that already holds more digits may still shrink.
 */
export function typeIntoMoneyField(
  raw: string,
  previousText: string,
  language: string,
): { text: string; cents: number } | null {
  const text = cleanTypedText(raw, language);
  const digits = integerDigits(text);
  if (digits > MAX_INTEGER_DIGITS && digits > integerDigits(previousText)) return null;
  return { text, cents: centsOfCleanText(text) };
}
