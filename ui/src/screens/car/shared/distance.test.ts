import { describe, expect, it } from 'vitest';
import { createI18n } from '../../../i18n';
import { kilometresTyped, readKilometres, wholeMonths, type KmFault } from './distance';

const NNBSP = '\u202f';
const NBSP = '\u00a0';

// What each language reads, written its own way or the other's where that is unambiguous.
const read: { lng: 'en' | 'fr'; typed: string; km: number }[] = [
  { lng: 'en', typed: ' 20,500 ', km: 20_500 },
  { lng: 'en', typed: '0', km: 0 },
  { lng: 'en', typed: '87,450', km: 87_450 },
  { lng: 'en', typed: '87450', km: 87_450 },
  { lng: 'en', typed: '1,087,450', km: 1_087_450 },
  { lng: 'en', typed: '87 450', km: 87_450 },
  { lng: 'fr', typed: '87 450', km: 87_450 },
  { lng: 'fr', typed: `87${NNBSP}450`, km: 87_450 },
  { lng: 'fr', typed: `87${NBSP}450`, km: 87_450 },
  { lng: 'fr', typed: '1.087.450', km: 1_087_450 },
  { lng: 'fr', typed: '007', km: 7 },
  { lng: 'en', typed: '10,000,000', km: 10_000_000 },
];

// Refused, each with its reason: nothing typed is dropped or guessed.
const refused: { lng: 'en' | 'fr'; typed: string; fault: KmFault }[] = [
  { lng: 'fr', typed: '87 450,5', fault: 'decimals' },
  { lng: 'en', typed: '87,450.5', fault: 'decimals' },
  { lng: 'en', typed: '87450.5', fault: 'decimals' },
  { lng: 'fr', typed: '87450,5', fault: 'decimals' },
  { lng: 'fr', typed: '87 450,500', fault: 'decimals' },
  { lng: 'en', typed: '1.5', fault: 'decimals' },
  { lng: 'en', typed: '87.450', fault: 'decimals' },
  { lng: 'fr', typed: '0,450', fault: 'decimals' },
  { lng: 'fr', typed: '1.087.450,5', fault: 'decimals' },
  { lng: 'fr', typed: '87,450', fault: 'ambiguous' },
  { lng: 'en', typed: '8745,000', fault: 'ambiguous' },
  { lng: 'en', typed: '', fault: 'notANumber' },
  { lng: 'en', typed: '-1', fault: 'notANumber' },
  { lng: 'en', typed: '12a', fault: 'notANumber' },
  { lng: 'fr', typed: '87 450 km', fault: 'notANumber' },
  { lng: 'en', typed: '87,45,0', fault: 'notANumber' },
  { lng: 'en', typed: '1,2.3.4', fault: 'notANumber' },
  { lng: 'en', typed: '10,000,001', fault: 'tooLarge' },
  { lng: 'en', typed: '99999999999999999999', fault: 'tooLarge' },
];

describe('readKilometres', () => {
  it.each(read)('$lng: "$typed" reads $km km', ({ lng, typed, km }) => {
    expect(readKilometres(typed, lng)).toEqual({ km });
  });

  it.each(refused)('$lng: "$typed" is refused ($fault)', ({ lng, typed, fault }) => {
    expect(readKilometres(typed, lng)).toEqual({ fault });
  });

  it('words every refusal in the interface language', () => {
    const en = createI18n('en').t;
    const fr = createI18n('fr').t;
    expect(kilometresTyped(fr, '87 450,5', 'fr')).toEqual({ refusal: 'Les kilomètres sont entiers\u00a0: tapez-les sans décimales.' });
    expect(kilometresTyped(en, '87,450.5', 'en')).toEqual({ refusal: 'Kilometres are whole: type them without decimals.' });
    for (const { lng, typed, fault } of refused) {
      const t = lng === 'fr' ? fr : en;
      const { refusal } = kilometresTyped(t, typed, lng);
      expect(refusal).toBe(t(`maintenance.km.${fault}`));
      expect(refusal).not.toContain('maintenance.');
    }
  });
});

describe('wholeMonths', () => {
  it('reads digits only and refuses anything else', () => {
    expect(wholeMonths(' 6 ')).toBe(6);
    expect(wholeMonths('0')).toBe(0);
    for (const bad of ['', '6.5', '-1', '6 mois', '99999999999999999999']) expect(wholeMonths(bad)).toBeNull();
  });
});
