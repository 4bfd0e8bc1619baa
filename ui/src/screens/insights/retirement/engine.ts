// The retirement figures: when do the investment accounts, growing with the monthly savings,
// cover the nest egg that the household's spending needs? Pure functions on amounts in cents
// (double precision); amounts are rounded only where stated, halves toward positive infinity
// (Math.round).

import type { RetirementInput } from '../../../types';

export interface TaxBracket {
  /** Annual income in cents where the bracket starts. */
  fromCents: number;
  /** Charged on income above `fromCents` up to the next bracket's start. */
  ratePercent: number;
}

export const BASE_TAX_BRACKETS: readonly TaxBracket[] = [
  { fromCents: 0, ratePercent: 0 },
  { fromCents: 2_200_000, ratePercent: 21 },
  { fromCents: 5_700_000, ratePercent: 30 },
  { fromCents: 11_500_000, ratePercent: 38 },
  { fromCents: 17_800_000, ratePercent: 45 },
];

export const DEFAULT_GOVERNMENT_PENSION_CENTS = 1_954_800;
export const GOVERNMENT_PENSION_AGE = 65;
export const DEFAULT_EMPLOYER_PENSION_START_AGE = 65;
export const DEFAULT_MANUAL_TAX_RATE_PERCENT = 0;
export const INVESTMENT_ACCOUNT_TYPES: readonly string[] = ['tfsa', 'rrsp', 'fhsa', 'non_registered', 'crypto'];
export const GROWTH_RATE = 0.07;
export const REPLACEMENT_RATIO = 0.8;
export const INFLATION = 0.025;
export const PLAN_TO_AGE = 90;
export const CALIBRATION_YEARS = 30;
export const CALIBRATION_MULTIPLE = 25;
export const TIER_MULTIPLIERS: readonly number[] = [0.5, 1, 1.5, 2, 2.5, 3];
export const CURRENT_PACE_ROW = 1;
export const DEFAULT_HORIZONS: readonly number[] = [5, 10, 15, 20, 25, 30];
export const SAVINGS_STEP_CENTS = 5_000;
export const MINIMUM_ANCHOR_CENTS = 10_000;

export type TaxModel = { kind: 'auto' } | { kind: 'manual'; ratePercent: number };

export interface RetirementSettings {
  governmentPensionAnnualCents: number;
  employerPensionAnnualCents: number;
  gateGovernmentPensionByAge: boolean;
  employerPensionStartAge: number;
  taxModel: TaxModel;
}

/** The five stored settings, each null when unset. */
export interface StoredRetirementSettings {
  ageOverrideYears: number | null;
  governmentPensionAnnualCents: number | null;
  employerPensionAnnualCents: number | null;
  employerPensionStartAge: number | null;
  pensionTaxRatePercent: number | null;
}

/** What the engine reads of the user's profile. */
export interface ProfileFacts {
  country_code?: string | null;
  birth_date?: string | null;
}

export interface ResolvedRetirement {
  settings: RetirementSettings;
  currentAge: number | null;
  ageFromProfile: boolean;
  governmentPensionIsUnsavedDefault: boolean;
  autoEstimateAvailable: boolean;
  pensionTaxRateHasOverride: boolean;
}

export type RetirementStatus = 'achieved' | 'close' | 'shortfall';

export interface RetirementCell {
  years: number;
  monthlySavingsCents: number;
  projectedValueCents: number;
  projectedValueTodayCents: number;
  nestEggRequiredCents: number;
  gapCents: number;
  status: RetirementStatus;
}

export interface RetirementMatrix {
  tiersMonthlyCents: number[];
  rows: RetirementCell[][];
  columnNestEggCents: number[];
  columnNestEggTodayCents: number[];
  earliestAchievedYears: number | null;
}

export interface RetirementMatrixOptions {
  anchorMonthlyCents?: number;
  horizons?: readonly number[];
}

export type HorizonZoom = '6y' | '12y' | '30y';

const MS_PER_YEAR = 31_557_600_000; // 365.25 days

/** Whole 365.25-day years since midnight UTC of the birth date; null when the text is no date. */
export function ageFromBirthDate(birthDate: string, now: Date = new Date()): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(birthDate.trim());
  if (!m) return null;
  const born = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (Number.isNaN(born)) return null;
  return Math.floor((now.getTime() - born) / MS_PER_YEAR);
}

export function resolveRetirementSettings(
  stored: StoredRetirementSettings,
  profile: ProfileFacts | null | undefined,
  now: Date = new Date(),
): ResolvedRetirement {
  const canadian = profile?.country_code === 'CA';
  const birth = profile?.birth_date ?? '';
  const profileAge = birth !== '' ? ageFromBirthDate(birth, now) : null;
  const ageFromProfile = profileAge !== null;
  const currentAge = ageFromProfile ? profileAge : stored.ageOverrideYears;

  const governmentPensionIsUnsavedDefault = stored.governmentPensionAnnualCents === null && canadian;
  const governmentPensionAnnualCents =
    stored.governmentPensionAnnualCents ?? (canadian ? DEFAULT_GOVERNMENT_PENSION_CENTS : 0);

  let taxModel: TaxModel;
  if (stored.pensionTaxRatePercent !== null) taxModel = { kind: 'manual', ratePercent: stored.pensionTaxRatePercent };
  else if (canadian) taxModel = { kind: 'auto' };
  else taxModel = { kind: 'manual', ratePercent: DEFAULT_MANUAL_TAX_RATE_PERCENT };

  return {
    settings: {
      governmentPensionAnnualCents,
      employerPensionAnnualCents: stored.employerPensionAnnualCents ?? 0,
      gateGovernmentPensionByAge: canadian,
      employerPensionStartAge: stored.employerPensionStartAge ?? DEFAULT_EMPLOYER_PENSION_START_AGE,
      taxModel,
    },
    currentAge,
    ageFromProfile,
    governmentPensionIsUnsavedDefault,
    autoEstimateAvailable: canadian,
    pensionTaxRateHasOverride: stored.pensionTaxRatePercent !== null,
  };
}

/** Tax in cents on an annual income, not rounded. */
export function taxForIncome(incomeCents: number, brackets: readonly TaxBracket[]): number {
  if (incomeCents <= 0) return 0;
  let tax = 0;
  for (const [i, b] of brackets.entries()) {
    if (b.fromCents >= incomeCents) break;
    const upper = brackets[i + 1]?.fromCents ?? Infinity;
    tax += ((Math.min(incomeCents, upper) - b.fromCents) * b.ratePercent) / 100;
  }
  return tax;
}

/** The gross income that leaves `netCents` after tax, not rounded. */
export function grossIncomeForNet(netCents: number, brackets: readonly TaxBracket[]): number {
  if (netCents <= 0) return 0;
  for (const b of [...brackets].reverse()) {
    const netAtStart = b.fromCents - taxForIncome(b.fromCents, brackets);
    if (netAtStart <= netCents) return b.fromCents + (netCents - netAtStart) / (1 - b.ratePercent / 100);
  }
  return netCents;
}

export function averageTaxRatePercent(grossCents: number, brackets: readonly TaxBracket[]): number {
  if (grossCents <= 0) return 0;
  return (taxForIncome(grossCents, brackets) / grossCents) * 100;
}

export function indexBrackets(brackets: readonly TaxBracket[], years: number, yearlyRate: number): readonly TaxBracket[] {
  if (years <= 0) return brackets;
  const factor = (1 + yearlyRate) ** years;
  return brackets.map((b) => ({ fromCents: b.fromCents * factor, ratePercent: b.ratePercent }));
}

/** Pension income in the first year of retirement, in today's dollars. */
export function pensionIncomeAt(settings: RetirementSettings, currentAge: number, years: number): number {
  const ageAtRetirement = currentAge + years;
  const employer = ageAtRetirement >= settings.employerPensionStartAge ? settings.employerPensionAnnualCents : 0;
  const government =
    !settings.gateGovernmentPensionByAge || ageAtRetirement >= GOVERNMENT_PENSION_AGE
      ? settings.governmentPensionAnnualCents
      : 0;
  return employer + government;
}

/** The pension income that the model subtracts: after the flat rate in the manual model. */
export function netPensionIncomeAt(settings: RetirementSettings, currentAge: number, years: number): number {
  const pension = pensionIncomeAt(settings, currentAge, years);
  if (settings.taxModel.kind === 'auto') return pension;
  return Math.round(pension * (1 - settings.taxModel.ratePercent / 100));
}

/** Present value of one unit a year for `years` years at `rate`. */
export function annuityFactor(rate: number, years: number): number {
  if (years <= 0) return 0;
  if (rate === 0) return years;
  return (1 - (1 + rate) ** -years) / rate;
}

/** The withdrawal rate at which 30 years of spending need 25 years' worth. */
export function solveAnnuityRate(): number {
  let low = 0.0001;
  let high = 0.2;
  for (let i = 0; i < 100; i++) {
    const mid = (low + high) / 2;
    if (annuityFactor(mid, CALIBRATION_YEARS) > CALIBRATION_MULTIPLE) low = mid;
    else high = mid;
  }
  return (low + high) / 2;
}

export const WITHDRAWAL_RATE = solveAnnuityRate();

/** Years of first-year spending needed at retirement, for a retirement lasting to 90 (at least one year). */
export function nestEggMultiple(ageAtRetirement: number): number {
  return annuityFactor(WITHDRAWAL_RATE, Math.max(1, PLAN_TO_AGE - ageAtRetirement));
}

/** The nest egg needed at a horizon, in that year's money, not rounded. */
export function nestEggRequired(
  annualExpensesCents: number,
  years: number,
  settings: RetirementSettings,
  currentAge: number,
): number {
  const need = annualExpensesCents * REPLACEMENT_RATIO * (1 + INFLATION) ** years;
  const pension = netPensionIncomeAt(settings, currentAge, years);
  const incomeNeeded =
    settings.taxModel.kind === 'auto' ? grossIncomeForNet(need, indexBrackets(BASE_TAX_BRACKETS, years, INFLATION)) : need;
  return Math.max(0, incomeNeeded - pension) * nestEggMultiple(currentAge + years);
}

const MONTHLY_GROWTH = (1 + GROWTH_RATE) ** (1 / 12) - 1;

/** What `investedCents` and a saving at the end of every month grow to in `years`, not rounded. */
export function futureValue(investedCents: number, monthlySavingCents: number, years: number): number {
  const n = years * 12;
  const growth = (1 + MONTHLY_GROWTH) ** n;
  const savings = MONTHLY_GROWTH === 0 ? monthlySavingCents * n : (monthlySavingCents * (growth - 1)) / MONTHLY_GROWTH;
  return investedCents * growth + savings;
}

export function retirementStatus(gap: number, required: number): RetirementStatus {
  if (gap >= 0) return 'achieved';
  if (required > 0 && gap >= -0.1 * required) return 'close';
  return 'shortfall';
}

export const roundToStep = (value: number, step: number) => Math.round(value / step) * step;

export function savingsAnchor(monthlySurplusCents: number, exploredAnchorCents?: number): number {
  if (exploredAnchorCents !== undefined) return roundToStep(exploredAnchorCents, SAVINGS_STEP_CENTS);
  return Math.max(roundToStep(monthlySurplusCents, SAVINGS_STEP_CENTS), MINIMUM_ANCHOR_CENTS);
}

export const defaultSavingsAnchor = (input: RetirementInput) =>
  savingsAnchor(input.avg_monthly_income_cents - input.avg_monthly_expense_cents);

export function savingsTiers(monthlySurplusCents: number, exploredAnchorCents?: number): number[] {
  const anchor = savingsAnchor(monthlySurplusCents, exploredAnchorCents);
  return TIER_MULTIPLIERS.map((m) => roundToStep(anchor * m, SAVINGS_STEP_CENTS));
}

export const investedBalance = (input: RetirementInput) =>
  input.account_balances
    .filter((row) => INVESTMENT_ACCOUNT_TYPES.includes(row.account_type))
    .reduce((sum, row) => sum + row.total_cents, 0);

export const toTodaysDollars = (cents: number, years: number) => Math.round(cents / (1 + INFLATION) ** years);

export function horizonsForZoom(zoom: HorizonZoom): number[] {
  const step = zoom === '6y' ? 1 : zoom === '12y' ? 2 : 5;
  return [1, 2, 3, 4, 5, 6].map((k) => k * step);
}

export function buildRetirementMatrix(
  input: RetirementInput,
  settings: RetirementSettings,
  currentAge: number,
  options: RetirementMatrixOptions = {},
): RetirementMatrix {
  const annualExpenses = input.avg_monthly_expense_cents * 12;
  const invested = investedBalance(input);
  const horizons = options.horizons ?? DEFAULT_HORIZONS;
  const tiers = savingsTiers(input.avg_monthly_income_cents - input.avg_monthly_expense_cents, options.anchorMonthlyCents);
  const required = horizons.map((years) => nestEggRequired(annualExpenses, years, settings, currentAge));

  const rows = tiers.map((tier) =>
    horizons.map((years, col): RetirementCell => {
      const need = required[col] ?? 0;
      const value = futureValue(invested, tier, years);
      const gap = value - need;
      const projected = Math.round(value);
      return {
        years,
        monthlySavingsCents: tier,
        projectedValueCents: projected,
        projectedValueTodayCents: toTodaysDollars(projected, years),
        nestEggRequiredCents: Math.round(need),
        gapCents: Math.round(gap),
        status: retirementStatus(gap, need),
      };
    }),
  );
  const achieved = rows[CURRENT_PACE_ROW]?.find((cell) => cell.status === 'achieved');
  const columnNestEggCents = required.map((r) => Math.round(r));
  return {
    tiersMonthlyCents: tiers,
    rows,
    columnNestEggCents,
    columnNestEggTodayCents: columnNestEggCents.map((c, col) => toTodaysDollars(c, horizons[col] ?? 0)),
    earliestAchievedYears: achieved ? achieved.years : null,
  };
}

/** The average tax rate on the income that 80% of `annualExpensesCents` needs, under today's brackets. */
export function estimatedAutoTaxRatePercent(annualExpensesCents: number): number {
  const gross = grossIncomeForNet(annualExpensesCents * REPLACEMENT_RATIO, BASE_TAX_BRACKETS);
  return averageTaxRatePercent(gross, BASE_TAX_BRACKETS);
}
