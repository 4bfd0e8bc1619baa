import { describe, expect, it } from 'vitest';
import {
  LIST_MONEY_MASK,
  formatCompactMoney,
  formatKilometres,
  formatListMoney,
  formatMoney,
  formatMonthDay,
  formatMonthDayShortYear,
  formatMonthDayYear,
  formatMonthName,
  formatMonthYear,
  formatOneDecimal,
  formatPercent,
  formatRelativeAge,
  formatShortMonth,
  formatShortMonthYear,
  parseCalendarDate,
  parseMoment,
  type MoneyOptions,
} from './format';

// French figures use no-break spaces (narrow ones between thousands); the
// tables compare the visible text, and one test below pins the characters.
const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ').replace(/\u2212/g, '-');

describe('formatMoney', () => {
  const cases: [string, number | bigint, MoneyOptions, string, string][] = [
    ['positive', 123456, {}, '$1,234.56', '1 234,56 $'],
    ['negative', -123456, {}, '-$1,234.56', '-1 234,56 $'],
    ['zero', 0, {}, '$0.00', '0,00 $'],
    ['plus sign', 123456, { sign: 'always' }, '+$1,234.56', '+1 234,56 $'],
    ['no sign on zero', 0, { sign: 'always' }, '$0.00', '0,00 $'],
    ['minus kept with always', -5, { sign: 'always' }, '-$0.05', '-0,05 $'],
    ['sign dropped', -123456, { sign: 'never' }, '$1,234.56', '1 234,56 $'],
    ['a few cents, sign dropped', -5, { sign: 'never' }, '$0.05', '0,05 $'],
    ['US dollars with the code', 123456, { currency: 'USD', showCode: true }, '$1,234.56\u00a0USD', '1 234,56 $ USD'],
    // The largest 64-bit amount, exact to the cent.
    ['largest', 9223372036854775807n, {}, '$92,233,720,368,547,758.07', '92 233 720 368 547 758,07 $'],
    ['smallest', -9223372036854775808n, {}, '-$92,233,720,368,547,758.08', '-92 233 720 368 547 758,08 $'],
    ['large number of cents', 900719925474099, {}, '$9,007,199,254,740.99', '9 007 199 254 740,99 $'],
  ];

  it.each(cases)('%s', (_name, cents, options, english, french) => {
    expect(formatMoney(cents, 'en', options)).toBe(english);
    expect(plain(formatMoney(cents, 'fr', options))).toBe(french);
  });

  it('writes French figures with no-break spaces', () => {
    expect(formatMoney(123456, 'fr')).toBe('1\u202f234,56\u00a0$');
  });

  it('falls back to English figures for a locale it cannot use', () => {
    expect(formatMoney(123456, 'not a locale')).toBe('$1,234.56');
  });
});

describe('formatListMoney', () => {
  it.each([
    [123456, '$1,234.56', '1 234,56 $'],
    [-123456, '-$1,234.56', '-1 234,56 $'],
    [0, '$0.00', '0,00 $'],
    [100_000_000_00, '$100,000,000.00', '100 000 000,00 $'],
  ])('%s cents', (cents, english, french) => {
    expect(formatListMoney(cents, 'en', false)).toBe(english);
    expect(plain(formatListMoney(cents, 'fr', false))).toBe(french);
    expect(plain(formatListMoney(cents, 'fr-CA', false))).toBe(french);
  });

  it('masks every amount the same way in both languages while hidden', () => {
    for (const lang of ['en', 'fr']) {
      for (const cents of [0, -5, 123456]) expect(formatListMoney(cents, lang, true)).toBe(LIST_MONEY_MASK);
    }
    expect(LIST_MONEY_MASK).toBe('$••••');
  });
});

describe('other figures', () => {
  it.each([
    [12.3, '12.3%', '12,3 %'],
    [12.34, '12.3%', '12,3 %'],
    [-4.06, '-4.1%', '-4,1 %'],
    [0, '0%', '0 %'],
    [1250, '1,250%', '1 250 %'],
  ])('percent %s', (value, english, french) => {
    expect(formatPercent(value, 'en')).toBe(english);
    expect(plain(formatPercent(value, 'fr'))).toBe(french);
  });

  it.each([
    [1_200_000, '$12K', '12 k $'],
    [100_000_000, '$1M', '1 M $'],
    [-1_200_000, '-$12K', '-12 k $'],
    [0, '$0', '0 $'],
    [95_000, '$950', '950 $'],
    [2_500_000_000_00, '$2.5B', '2,5 G $'],
    [-3_000_000_000_00, '-$3B', '-3 G $'],
  ])('compact money %s cents', (cents, english, french) => {
    expect(formatCompactMoney(cents, 'en')).toBe(english);
    // Every French code writes billions the Québec way: "G $", never "Md $".
    for (const code of ['fr', 'fr-CA', 'fr-FR']) expect(plain(formatCompactMoney(cents, code)), code).toBe(french);
  });

  it.each([
    ['kilometres', (language: string) => formatKilometres(37000, language)],
    ['money with its code', (language: string) => formatMoney(456789, language, { showCode: true })],
    ['a 12-digit amount with its code', (language: string) => formatMoney(99_999_999_999_999, language, { currency: 'USD', showCode: true })],
  ])('never leaves a place to break a line inside %s', (_name, write) => {
    // Only no-break spaces (U+00A0, U+202F) join the figure, its symbol and its unit or code.
    for (const language of ['en', 'fr']) expect(write(language), language).not.toMatch(/[ \t\n\u2000-\u200b]/);
  });

  it('writes kilometres with English grouping and one-decimal figures with a dot', () => {
    expect(formatKilometres(12345)).toBe('12,345\u00a0km');
    expect(formatKilometres(0)).toBe('0\u00a0km');
    expect(formatKilometres(87450, 'en')).toBe('87,450\u00a0km');
    expect(formatKilometres(87450, 'fr').replace(/[\u00a0\u202f]/g, ' ')).toBe('87 450 km');
    expect(formatKilometres(87450, 'fr')).not.toContain(',');
    expect(formatOneDecimal(3.45)).toBe('3.5');
    expect(formatOneDecimal(-0.04)).toBe('0.0');
    expect(formatOneDecimal(-2.25)).toBe('-2.3');
    expect(formatOneDecimal(6.2, 'en')).toBe('6.2');
    expect(formatOneDecimal(6.2, 'fr')).toBe('6,2');
    expect(formatOneDecimal(-0.04, 'fr')).toBe('0,0');
    expect(formatOneDecimal(-2.25, 'fr')).toBe('-2,3');
  });
});

describe('dates', () => {
  it('reads day and month texts as local calendar dates, strictly', () => {
    const day = parseCalendarDate('2026-01-05')!;
    expect([day.getFullYear(), day.getMonth(), day.getDate(), day.getHours()]).toEqual([2026, 0, 5, 0]);
    const month = parseCalendarDate('2026-02')!;
    expect([month.getFullYear(), month.getMonth(), month.getDate()]).toEqual([2026, 1, 1]);
    expect(parseCalendarDate('0099-03-01')!.getFullYear()).toBe(99);
    for (const bad of ['2026-13-01', '2026-02-30', '2026-1-5', '2026-01-05T00:00', '', 'January']) {
      expect(parseCalendarDate(bad), bad).toBeNull();
    }
  });

  it.each([
    [formatMonthYear, 'January 2026', 'janvier 2026'],
    [formatMonthName, 'January', 'janvier'],
    [formatMonthDay, 'Jan 5', '5 janv.'],
    [formatMonthDayYear, 'Jan 5, 2026', '5 janv. 2026'],
    [formatShortMonthYear, 'Jan ’26', 'janv. ’26'],
    [formatMonthDayShortYear, 'Jan 5 ’26', '5 janv. ’26'],
  ])('%o', (format, english, french) => {
    expect(format('2026-01-05', 'en')).toBe(english);
    expect(plain(format('2026-01-05', 'fr'))).toBe(french);
    expect(format(new Date(2026, 0, 5), 'en')).toBe(english);
  });

  it('writes a short year with the typographic apostrophe', () => {
    expect(formatShortMonthYear('2009-12', 'en')).toBe('Dec ’09');
    expect(formatShortMonthYear('2009-12', 'fr')).toBe('déc. ’09');
  });

  it('shortens French months one way, whatever the French code', () => {
    const months = Array.from({ length: 12 }, (_, m) => `2026-${String(m + 1).padStart(2, '0')}`);
    const french = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juill.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];
    for (const code of ['fr', 'fr-CA', 'fr-FR']) expect(months.map((m) => formatShortMonth(m, code)), code).toEqual(french);
    expect(months.map((m) => formatShortMonth(m, 'en'))).toEqual(
      ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],
    );
    expect(formatMonthDayYear('2026-07-14', 'fr')).toBe('14 juill. 2026');
  });

  it.each([
    [formatMonthDay, 'Jan 1', '1er janv.'],
    [formatMonthDayYear, 'Jan 1, 2026', '1er janv. 2026'],
    [formatMonthDayShortYear, 'Jan 1 ’26', '1er janv. ’26'],
  ])('writes the first of the month "1er" in French: %o', (format, english, french) => {
    expect(format('2026-01-01', 'en')).toBe(english);
    for (const code of ['fr', 'fr-CA']) expect(plain(format('2026-01-01', code))).toBe(french);
    // Only the first: the 11th and the 21st are plain numbers.
    expect(plain(format('2026-01-11', 'fr'))).toMatch(/^11 janv\./);
    expect(plain(format('2026-01-21', 'fr'))).toMatch(/^21 janv\./);
  });

  it('shows an unreadable date as it came', () => {
    expect(formatMonthYear('soon', 'en')).toBe('soon');
    expect(formatShortMonthYear('2026-13', 'en')).toBe('2026-13');
  });
});

describe('relative ages', () => {
  const now = Date.UTC(2026, 2, 1, 12, 0, 0);
  const daysAgo = (days: number, extraMs = 0) => now - days * 86_400_000 - extraMs;

  it.each([
    [0, 'today', 'aujourd’hui'],
    [1, 'yesterday', 'hier'],
    [3, '3 days ago', 'il y a 3 jours'],
    [13, '13 days ago', 'il y a 13 jours'],
    [14, '2 weeks ago', 'il y a 2 semaines'],
    [20, '3 weeks ago', 'il y a 3 semaines'],
    [59, '8 weeks ago', 'il y a 8 semaines'],
    [60, '2 months ago', 'il y a 2 mois'],
    [400, '13 months ago', 'il y a 13 mois'],
  ])('%s days', (days, english, french) => {
    expect(formatRelativeAge(daysAgo(days, 3_600_000), 'en', now)).toBe(english);
    expect(plain(formatRelativeAge(daysAgo(days, 3_600_000), 'fr', now))).toBe(french);
  });

  it('never goes below today for a moment in the future', () => {
    expect(formatRelativeAge(now + 5 * 86_400_000, 'en', now)).toBe('today');
  });

  it('reads the database stamp as UTC', () => {
    expect(parseMoment('2026-03-01 11:00:00')).toBe(Date.UTC(2026, 2, 1, 11));
    expect(parseMoment('2026-03-01T11:00:00Z')).toBe(Date.UTC(2026, 2, 1, 11));
    expect(formatRelativeAge('2026-02-28 12:00:00', 'en', now)).toBe('yesterday');
    expect(formatRelativeAge('whenever', 'en', now)).toBe('whenever');
  });
});
