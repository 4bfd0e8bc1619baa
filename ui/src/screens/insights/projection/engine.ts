// The net-worth projection: the holdings grow at fixed yearly rates by type, income and expenses
// grow at their own rates, and each month's surplus goes into the growing holdings (a deficit, or
// a surplus with nothing growing to take it, into cash). Double precision on cents; totals are
// rounded with halves toward positive infinity (Math.round).

import type { ProjectionInput } from '../../../types';

/** Yearly rates by holding type; a type not listed grows at 0. */
export const YEARLY_GROWTH_RATES: Readonly<Record<string, number>> = {
  tfsa: 0.07,
  rrsp: 0.07,
  fhsa: 0.07,
  non_registered: 0.07,
  crypto: 0.07,
  real_estate: 0.039,
  vehicle: -0.15,
  chequing: 0,
  savings: 0,
  credit_card: 0,
  business: 0,
  other: 0,
};
export const INCOME_GROWTH = 0.03;
export const EXPENSE_GROWTH = 0.02;

export type ProjectionHorizon = '6m' | '1y' | '2y' | '5y' | '10y' | '20y';
export const PROJECTION_HORIZONS: Readonly<Record<ProjectionHorizon, number>> = {
  '6m': 6,
  '1y': 12,
  '2y': 24,
  '5y': 60,
  '10y': 120,
  '20y': 240,
};

export interface ProjectionPoint {
  /** Months from now: 0 for the current month. */
  month: number;
  /** "Mar 2026": the month's first day, English (United States) short month name and year. */
  label: string;
  /** The month's first day (local time), for labels in the interface's language. */
  date: Date;
  total_cents: number;
  /** The existing holdings' growth alone (no cash flow), from the starting total. */
  investment_gain_cents: number;
  breakdown: Record<string, number>;
}

const yearlyRate = (type: string) => YEARLY_GROWTH_RATES[type] ?? 0;
const monthly = (g: number) => (g === 0 ? 0 : (1 + g) ** (1 / 12) - 1);

export const monthlyGrowthRate = (type: string) => monthly(yearlyRate(type));

/** A card group's sum counts as debt, the way the net-worth figures count card balances. */
const holdingAmount = (type: string, totalCents: number) => (type === 'credit_card' ? -Math.abs(totalCents) : totalCents);

const sum = (m: Map<string, number>) => {
  let s = 0;
  for (const v of m.values()) s += v;
  return s;
};

export function projectNetWorth(input: ProjectionInput, months: number, now: Date = new Date()): ProjectionPoint[] {
  const holdings = new Map<string, number>();
  const add = (type: string, cents: number) => holdings.set(type, (holdings.get(type) ?? 0) + cents);
  for (const row of input.account_balances) add(row.account_type, holdingAmount(row.account_type, row.total_cents));
  for (const row of input.asset_values) add(row.asset_type, row.total_cents);

  const growing = [...holdings.keys()].filter((type) => yearlyRate(type) > 0);
  const positiveTotal = growing.reduce((s, type) => s + Math.max(holdings.get(type) ?? 0, 0), 0);
  const shares = new Map(growing.map((type) => [type, positiveTotal > 0 ? Math.max(holdings.get(type) ?? 0, 0) / positiveTotal : 0]));

  const cash = holdings.has('savings') ? 'savings' : holdings.has('chequing') ? 'chequing' : 'cash';
  if (!holdings.has(cash)) holdings.set(cash, 0);

  const existing = new Map(holdings);
  const startingTotal = sum(holdings);
  const rates = new Map([...holdings.keys()].map((type) => [type, monthlyGrowthRate(type)]));
  const incomeRate = monthly(INCOME_GROWTH);
  const expenseRate = monthly(EXPENSE_GROWTH);
  let income = input.avg_monthly_income_cents;
  let expenses = input.avg_monthly_expense_cents;

  const points: ProjectionPoint[] = [];
  for (let m = 0; m <= months; m++) {
    if (m > 0) {
      income *= 1 + incomeRate;
      expenses *= 1 + expenseRate;
      const surplus = income - expenses;
      for (const [type, amount] of holdings) holdings.set(type, amount * (1 + (rates.get(type) ?? 0)));
      for (const [type, amount] of existing) existing.set(type, amount * (1 + (rates.get(type) ?? 0)));
      if (surplus > 0 && positiveTotal > 0) {
        for (const type of growing) holdings.set(type, (holdings.get(type) ?? 0) + surplus * (shares.get(type) ?? 0));
      } else {
        holdings.set(cash, (holdings.get(cash) ?? 0) + surplus);
      }
    }
    const date = new Date(now.getFullYear(), now.getMonth() + m, 1);
    points.push({
      month: m,
      label: date.toLocaleDateString('en-US', { month: 'short', year: 'numeric' }),
      date,
      total_cents: Math.round(sum(holdings)),
      investment_gain_cents: Math.round(sum(existing)) - startingTotal,
      breakdown: Object.fromEntries(holdings),
    });
  }
  return points;
}

/** The chart's value axis over the gains from today. */
export function projectionChartDomain(gains: readonly number[], startingTotalCents: number): [number, number] {
  if (gains.length === 0) return [0, 1];
  const lo = Math.min(...gains);
  const hi = Math.max(...gains);
  const range = hi - lo;
  if (range === 0) {
    const pad = Math.max(Math.abs(startingTotalCents) * 0.002, 10_000);
    return lo >= 0 ? [0, pad] : [lo - pad * 0.06, hi + pad * 0.06];
  }
  const pad = range * 0.06;
  return lo >= 0 ? [0, hi + pad] : [lo - pad, hi + pad];
}

/** Which month labels the chart shows: every one up to 24 points, then a sixth, then a twelfth. */
export function labelEvery(points: number): number {
  if (points > 60) return Math.floor(points / 12);
  if (points > 24) return Math.floor(points / 6);
  return 1;
}

/**
 * Which month labels a chart whose plot is `plotWidth` px wide shows: those of `labelEvery`, or
 * fewer when the chart is narrow, so that labels drawn `room` px apart never run into each other.
 */
export function labelStep(points: number, plotWidth: number, room: number): number {
  const every = labelEvery(points);
  if (points < 2 || plotWidth <= 0) return every;
  return Math.max(every, Math.ceil(room / (plotWidth / (points - 1))));
}
