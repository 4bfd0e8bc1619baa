import { describe, expect, it } from 'vitest';
import { splitFileName, timeSince } from './attachment';
import { formatLongDate, previousMonthName } from '../../../chat/dates';

describe('the attached file’s chip', () => {
  it.each([
    ['report.final.pdf', 'report.final', '.pdf'],
    ['.env', '.env', ''],
    ['notes', 'notes', ''],
    ['a.', 'a', '.'],
  ])('%s', (name, stem, extension) => {
    expect(splitFileName(name)).toEqual({ stem, extension });
  });
});

describe('chat dates', () => {
  it('says how long ago a conversation was updated, whatever the zone', () => {
    const now = Date.UTC(2026, 11, 14, 12, 0, 0);
    expect(timeSince(now - 60_000, now, 'en')).toBe('1 minute ago');
    expect(timeSince(now - 3 * 3_600_000, now, 'fr')).toBe('il y a 3 heures');
    expect(timeSince(now - 5_000, now, 'en')).toBe('5 seconds ago');
  });

  it('writes the long date and the previous month in the interface language', () => {
    expect(formatLongDate(new Date(2026, 11, 14), 'en')).toBe('December 14th, 2026');
    expect(formatLongDate(new Date(2026, 11, 1), 'en')).toBe('December 1st, 2026');
    expect(formatLongDate(new Date(2026, 11, 22), 'en')).toBe('December 22nd, 2026');
    expect(formatLongDate(new Date(2026, 11, 13), 'en')).toBe('December 13th, 2026');
    expect(formatLongDate(new Date(2026, 11, 14), 'fr')).toBe('14 décembre 2026');
    expect(previousMonthName(new Date(2027, 0, 15), 'en')).toBe('December');
    expect(previousMonthName(new Date(2027, 2, 31), 'fr')).toBe('février');
  });
});
