import { describe, expect, it } from 'vitest';
import type { RetirementInput } from '../../../types';
import {
  BASE_TAX_BRACKETS,
  WITHDRAWAL_RATE,
  ageFromBirthDate,
  annuityFactor,
  buildRetirementMatrix,
  estimatedAutoTaxRatePercent,
  grossIncomeForNet,
  horizonsForZoom,
  indexBrackets,
  nestEggMultiple,
  nestEggRequired,
  pensionIncomeAt,
  netPensionIncomeAt,
  resolveRetirementSettings,
  savingsAnchor,
  savingsTiers,
  taxForIncome,
  toTodaysDollars,
  type RetirementSettings,
  type StoredRetirementSettings,
} from './engine';

const NOTHING_STORED: StoredRetirementSettings = {
  ageOverrideYears: null,
  governmentPensionAnnualCents: null,
  employerPensionAnnualCents: null,
  employerPensionStartAge: null,
  pensionTaxRatePercent: null,
};

const input = (over: Partial<RetirementInput> = {}): RetirementInput => ({
  account_balances: [{ account_type: 'tfsa', total_cents: 10_000_000 }],
  avg_monthly_income_cents: 550_000,
  avg_monthly_expense_cents: 400_000,
  income_month_count: 12,
  expense_month_count: 12,
  ...over,
});

const canadianAuto = resolveRetirementSettings(NOTHING_STORED, { country_code: 'CA', birth_date: null }).settings;
const manual = (ratePercent: number, over: Partial<RetirementSettings> = {}): RetirementSettings => ({
  governmentPensionAnnualCents: 0,
  employerPensionAnnualCents: 0,
  gateGovernmentPensionByAge: false,
  employerPensionStartAge: 65,
  taxModel: { kind: 'manual', ratePercent },
  ...over,
});

describe('withdrawal rate and multiples', () => {
  it('calibrates 30 years of spending to 25 times', () => {
    expect(WITHDRAWAL_RATE).toBeCloseTo(0.01219082632617454, 16);
    expect(annuityFactor(WITHDRAWAL_RATE, 30)).toBeCloseTo(25, 10);
    expect(annuityFactor(0, 7)).toBe(7);
    expect(annuityFactor(0.05, 0)).toBe(0);
  });

  it.each([
    [60, 25],
    [65, 21.44],
    [89, 0.988],
    [90, 0.988],
    [95, 0.988],
  ])('retiring at %i needs about %f years of spending', (age, multiple) => {
    expect(nestEggMultiple(age)).toBeCloseTo(multiple, 2);
  });
});

describe('tax brackets', () => {
  it('grosses a net income up through the brackets', () => {
    expect(grossIncomeForNet(4_000_000, BASE_TAX_BRACKETS)).toBeCloseTo(4_478_481.01, 2);
    expect(taxForIncome(4_478_481.0127, BASE_TAX_BRACKETS)).toBeCloseTo(478_481.01, 2);
    expect(grossIncomeForNet(2_200_000, BASE_TAX_BRACKETS)).toBe(2_200_000);
    expect(grossIncomeForNet(0, BASE_TAX_BRACKETS)).toBe(0);
    expect(taxForIncome(-5, BASE_TAX_BRACKETS)).toBe(0);
    // Across the top bracket and back.
    const gross = grossIncomeForNet(20_000_000, BASE_TAX_BRACKETS);
    expect(gross - taxForIncome(gross, BASE_TAX_BRACKETS)).toBeCloseTo(20_000_000, 4);
  });

  it('indexes the bracket starts and keeps the table for no years', () => {
    expect(indexBrackets(BASE_TAX_BRACKETS, 0, 0.025)).toBe(BASE_TAX_BRACKETS);
    expect(indexBrackets(BASE_TAX_BRACKETS, 2, 0.025)[1]!).toEqual({ fromCents: 2_200_000 * 1.025 ** 2, ratePercent: 21 });
  });

  it('estimates the automatic rate from the spending', () => {
    expect(estimatedAutoTaxRatePercent(400_000 * 12)).toBeCloseTo(10.195, 3);
    expect(Math.round(estimatedAutoTaxRatePercent(400_000 * 12))).toBe(10);
    expect(estimatedAutoTaxRatePercent(0)).toBe(0);
  });
});

describe('resolving the settings', () => {
  const now = new Date('2026-03-14T12:00:00Z');

  it.each([
    ['Canadian, nothing stored', { country_code: 'CA' }, NOTHING_STORED, 1_954_800, true, { kind: 'auto' }, true],
    ['outside Canada, nothing stored', { country_code: 'US' }, NOTHING_STORED, 0, false, { kind: 'manual', ratePercent: 0 }, false],
    ['no profile', null, NOTHING_STORED, 0, false, { kind: 'manual', ratePercent: 0 }, false],
    [
      'Canadian with a stored rate and pension',
      { country_code: 'CA' },
      { ...NOTHING_STORED, pensionTaxRatePercent: 15, governmentPensionAnnualCents: 0 },
      0,
      true,
      { kind: 'manual', ratePercent: 15 },
      false,
    ],
  ] as const)('%s', (_, profile, stored, pension, gate, taxModel, unsavedDefault) => {
    const r = resolveRetirementSettings(stored, profile, now);
    expect(r.settings.governmentPensionAnnualCents).toBe(pension);
    expect(r.settings.gateGovernmentPensionByAge).toBe(gate);
    expect(r.settings.taxModel).toEqual(taxModel);
    expect(r.governmentPensionIsUnsavedDefault).toBe(unsavedDefault);
    expect(r.pensionTaxRateHasOverride).toBe(stored.pensionTaxRatePercent !== null);
    expect(r.settings.employerPensionStartAge).toBe(65);
  });

  it('takes the age from the birth date before the override', () => {
    const stored = { ...NOTHING_STORED, ageOverrideYears: 50 };
    expect(resolveRetirementSettings(stored, { birth_date: '1986-03-13' }, now)).toMatchObject({
      currentAge: 40,
      ageFromProfile: true,
    });
    expect(resolveRetirementSettings(stored, { birth_date: '' }, now)).toMatchObject({ currentAge: 50, ageFromProfile: false });
    expect(resolveRetirementSettings(NOTHING_STORED, null, now).currentAge).toBeNull();
    // 365.25-day years, not anniversaries: the day before the birthday may already count.
    expect(ageFromBirthDate('1986-03-15', now)).toBe(39);
    expect(ageFromBirthDate('2000-01-01', new Date('2000-01-01T00:00:00Z'))).toBe(0);
  });
});

describe('pensions', () => {
  const gated: RetirementSettings = {
    ...canadianAuto,
    employerPensionAnnualCents: 2_000_000,
    employerPensionStartAge: 70,
  };

  it('counts the employer pension from its start age and the government one from 65', () => {
    expect(pensionIncomeAt(gated, 40, 20)).toBe(0);
    expect(pensionIncomeAt(gated, 40, 25)).toBe(1_954_800);
    expect(pensionIncomeAt(gated, 40, 29)).toBe(1_954_800);
    expect(pensionIncomeAt(gated, 40, 30)).toBe(1_954_800 + 2_000_000);
    expect(pensionIncomeAt({ ...gated, gateGovernmentPensionByAge: false }, 40, 5)).toBe(1_954_800);
  });

  it('applies a manual rate to the pensions only, rounded', () => {
    const s = manual(25, { governmentPensionAnnualCents: 1_000_001 });
    expect(netPensionIncomeAt(s, 60, 5)).toBe(750_001); // 750,000.75
    expect(netPensionIncomeAt(canadianAuto, 60, 5)).toBe(1_954_800);
    // Manual 0% and a set rate: the need is not grossed up either way.
    expect(nestEggRequired(1_200_000, 10, manual(0), 50)).toBeCloseTo(1_200_000 * 0.8 * 1.025 ** 10 * nestEggMultiple(60), 4);
    expect(nestEggRequired(1_200_000, 10, manual(40, { governmentPensionAnnualCents: 100_000 }), 50)).toBeCloseTo(
      (1_200_000 * 0.8 * 1.025 ** 10 - 60_000) * nestEggMultiple(60),
      4,
    );
  });

  it('needs nothing when the pensions cover the income needed', () => {
    const rich = manual(0, { governmentPensionAnnualCents: 100_000_000 });
    const m = buildRetirementMatrix(input(), rich, 40);
    expect(m.columnNestEggCents).toEqual([0, 0, 0, 0, 0, 0]);
    expect(m.rows.flat().every((cell) => cell.status === 'achieved')).toBe(true);
  });

  it('counts an employer pension starting at 70 only in the columns reaching 70', () => {
    const s = manual(0, { employerPensionAnnualCents: 10_000_000, employerPensionStartAge: 70 });
    const withPension = buildRetirementMatrix(input(), s, 45).columnNestEggCents;
    const without = buildRetirementMatrix(input(), manual(0), 45).columnNestEggCents;
    expect(withPension.map((v, i) => v === without[i])).toEqual([true, true, true, true, false, false]);
  });
});

describe('savings tiers', () => {
  it.each([
    [12_499, undefined, 10_000],
    [12_500, undefined, 15_000],
    [-80_000, undefined, 10_000],
    [500_000, 0, 0],
    [500_000, 12_500, 15_000],
  ])('surplus %i, explored %s: anchor %i', (surplus, explored, anchor) => {
    expect(savingsAnchor(surplus, explored)).toBe(anchor);
  });

  it('rounds each multiple of the anchor to a step, halves up', () => {
    expect(savingsTiers(35_000)).toEqual([20_000, 35_000, 55_000, 70_000, 90_000, 105_000]);
    expect(savingsTiers(123, 0)).toEqual([0, 0, 0, 0, 0, 0]);
  });

  it('zooms the horizons', () => {
    expect(horizonsForZoom('6y')).toEqual([1, 2, 3, 4, 5, 6]);
    expect(horizonsForZoom('12y')).toEqual([2, 4, 6, 8, 10, 12]);
    expect(horizonsForZoom('30y')).toEqual([5, 10, 15, 20, 25, 30]);
  });
});

describe('the matrix', () => {
  it('finds age 65 for a Canadian at 40 with the automatic tax', () => {
    const m = buildRetirementMatrix(input(), canadianAuto, 40);
    expect(m.tiersMonthlyCents).toEqual([75_000, 150_000, 225_000, 300_000, 375_000, 450_000]);
    const pace = m.rows[1]!;
    expect(pace.map((c) => c.status)).toEqual(['shortfall', 'shortfall', 'shortfall', 'shortfall', 'achieved', 'achieved']);
    expect(pace[4]!).toMatchObject({ years: 25, nestEggRequiredCents: 128_040_335, projectedValueCents: 171_730_609 });
    expect(pace[4]!.gapCents).toBe(171_730_609 - 128_040_335);
    expect(m.earliestAchievedYears).toBe(25);
    // At 20 years (age 60) the government pension does not count yet.
    expect(m.columnNestEggCents[3]).toBe(175_166_023);
    expect(m.columnNestEggTodayCents[3]).toBe(toTodaysDollars(175_166_023, 20));
    expect(pace[4]!.projectedValueTodayCents).toBe(Math.round(171_730_609 / 1.025 ** 25));
  });

  it('marks a gap of at most a tenth of the need as close', () => {
    const m = buildRetirementMatrix(input(), canadianAuto, 40);
    for (const cell of m.rows.flat()) {
      const gap = cell.projectedValueCents - cell.nestEggRequiredCents;
      if (cell.status === 'close') expect(gap).toBeGreaterThanOrEqual(-0.1 * cell.nestEggRequiredCents - 1);
      if (cell.status === 'shortfall') expect(gap).toBeLessThan(-0.1 * cell.nestEggRequiredCents + 1);
    }
  });

  it('needs nothing without an expense history', () => {
    const m = buildRetirementMatrix(input({ avg_monthly_expense_cents: 0, expense_month_count: 0 }), canadianAuto, 40);
    expect(m.columnNestEggCents).toEqual([0, 0, 0, 0, 0, 0]);
    expect(m.earliestAchievedYears).toBe(5);
  });

  it('grows only the investment accounts', () => {
    const mixed = input({
      account_balances: [
        { account_type: 'chequing', total_cents: 50_000_000 },
        { account_type: 'rrsp', total_cents: 10_000_000 },
        { account_type: 'credit_card', total_cents: 9_000_000 },
      ],
    });
    const a = buildRetirementMatrix(mixed, canadianAuto, 40);
    const b = buildRetirementMatrix(input(), canadianAuto, 40);
    expect(a.rows).toEqual(b.rows);
  });

  it('uses the explored anchor and the given horizons', () => {
    const m = buildRetirementMatrix(input(), canadianAuto, 40, { anchorMonthlyCents: 0, horizons: [1, 2, 3, 4, 5, 6] });
    expect(m.tiersMonthlyCents).toEqual([0, 0, 0, 0, 0, 0]);
    expect(m.rows[0]!.map((c) => c.years)).toEqual([1, 2, 3, 4, 5, 6]);
  });
});
