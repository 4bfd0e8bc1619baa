import { describe, expect, it } from 'vitest';
import type { ProjectionInput } from '../../../types';
import { labelEvery, labelStep, monthlyGrowthRate, projectNetWorth, projectionChartDomain } from './engine';

const NOW = new Date(2026, 2, 14); // March 2026, local time

const input = (over: Partial<ProjectionInput> = {}): ProjectionInput => ({
  account_balances: [],
  asset_values: [],
  avg_monthly_income_cents: 0,
  avg_monthly_expense_cents: 0,
  income_month_count: 0,
  expense_month_count: 0,
  ...over,
});

describe('projectNetWorth', () => {
  it('starts with the input and gives one point per month plus today', () => {
    const points = projectNetWorth(input({ account_balances: [{ account_type: 'tfsa', total_cents: 1_000_000 }] }), 6, NOW);
    expect(points).toHaveLength(7);
    expect(points[0]!).toMatchObject({ month: 0, label: 'Mar 2026', total_cents: 1_000_000, investment_gain_cents: 0 });
    expect(points[6]!.label).toBe('Sep 2026');
  });

  it('adds the surplus after the month’s growth', () => {
    const points = projectNetWorth(
      input({
        account_balances: [
          { account_type: 'tfsa', total_cents: 1_000_000 },
          { account_type: 'chequing', total_cents: 500_000 },
        ],
        avg_monthly_income_cents: 500_000,
        avg_monthly_expense_cents: 400_000,
      }),
      1,
      NOW,
    );
    expect(points[1]!.breakdown.tfsa).toBeCloseTo(1_106_226.65, 1);
    expect(points[1]!.breakdown.chequing).toBe(500_000);
    expect(points[1]!.total_cents).toBe(1_606_227);
    expect(points[1]!.investment_gain_cents).toBe(5_654);
  });

  it('grows and depreciates by type without cash flow', () => {
    const points = projectNetWorth(
      input({
        account_balances: [{ account_type: 'tfsa', total_cents: 1_000_000 }],
        asset_values: [{ asset_type: 'vehicle', total_cents: 2_000_000 }],
      }),
      12,
      NOW,
    );
    expect(points[12]!.breakdown.tfsa).toBeCloseTo(1_070_000, 4);
    expect(points[12]!.breakdown.vehicle).toBeCloseTo(1_700_000, 4);
    expect(points[12]!.investment_gain_cents).toBe(70_000 - 300_000);
  });

  it('splits the surplus by the starting shares of the growing holdings', () => {
    const points = projectNetWorth(
      input({
        account_balances: [{ account_type: 'tfsa', total_cents: 1_000_000 }],
        asset_values: [{ asset_type: 'real_estate', total_cents: 30_000_000 }],
        avg_monthly_income_cents: 310_000,
      }),
      1,
      NOW,
    );
    const income = 310_000 * 1.03 ** (1 / 12);
    expect(points[1]!.breakdown.tfsa! - 1_000_000 * (1 + monthlyGrowthRate('tfsa'))).toBeCloseTo(income / 31, 6);
    expect(points[1]!.breakdown.real_estate! - 30_000_000 * (1 + monthlyGrowthRate('real_estate'))).toBeCloseTo(
      (income * 30) / 31,
      6,
    );
    expect(points[1]!.breakdown.cash).toBe(0);
  });

  it.each([
    ['a deficit with only a TFSA goes to a new cash holding', [{ account_type: 'tfsa', total_cents: 100 }], 300_000, 400_000, 'cash', -99_921],
    ['a surplus with nothing growing goes to cash', [{ account_type: 'credit_card', total_cents: 0 }], 400_000, 300_000, 'cash', 100_491],
    [
      'savings before chequing',
      [
        { account_type: 'chequing', total_cents: 0 },
        { account_type: 'savings', total_cents: 0 },
      ],
      300_000,
      400_000,
      'savings',
      -99_921,
    ],
  ])('%s', (_, accounts, income, expenses, cash, afterOneMonth) => {
    const points = projectNetWorth(
      input({ account_balances: accounts, avg_monthly_income_cents: income, avg_monthly_expense_cents: expenses }),
      1,
      NOW,
    );
    expect(Math.round(points[1]!.breakdown[cash]!)).toBe(afterOneMonth);
  });

  it('counts card debt as negative, whatever the sign it is stored with', () => {
    for (const stored of [50_000, -50_000]) {
      const points = projectNetWorth(
        input({
          account_balances: [
            { account_type: 'chequing', total_cents: 200_000 },
            { account_type: 'credit_card', total_cents: stored },
          ],
        }),
        12,
        NOW,
      );
      expect(points[0]!.total_cents).toBe(150_000);
      expect(points[12]!.total_cents).toBe(150_000);
    }
  });

  it('lets a negative growing holding grow as a debt without a share', () => {
    const points = projectNetWorth(
      input({
        account_balances: [
          { account_type: 'rrsp', total_cents: -1_000_000 },
          { account_type: 'tfsa', total_cents: 1_000_000 },
        ],
        avg_monthly_income_cents: 100_000,
      }),
      1,
      NOW,
    );
    expect(points[1]!.breakdown.rrsp).toBeCloseTo(-1_000_000 * (1 + monthlyGrowthRate('rrsp')), 6);
  });
});

describe('chart helpers', () => {
  it.each([
    [[], 0, [0, 1]],
    [[0, 0], 1_000_000, [0, 10_000]],
    [[0, 0], 100_000_000, [0, 200_000]],
    [[-100, -100], 0, [-100 - 600, -100 + 600]],
    [[0, 1000], 0, [0, 1060]],
    [[-500, 500], 0, [-560, 560]],
  ])('gains %j from %i', (gains, start, domain) => {
    const [lo, hi] = projectionChartDomain(gains, start);
    expect(lo).toBeCloseTo(domain[0]!, 6);
    expect(hi).toBeCloseTo(domain[1]!, 6);
  });

  it('thins the month labels', () => {
    expect([7, 25, 61, 241].map(labelEvery)).toEqual([1, 4, 5, 20]);
  });

  it.each([
    // points, plot width (px), step: wide charts keep the count's own step, narrow ones thin further.
    [13, 636, 2],
    [13, 1000, 1],
    [25, 1000, 4],
    [25, 500, 4],
    [25, 300, 6],
    [61, 400, 10],
    [1, 300, 1],
  ])('%i months on a %i px plot: a label every %i months, 64 px apart at least', (points, width, step) => {
    expect(labelStep(points, width, 64)).toBe(step);
    if (points > 1) expect((step * width) / (points - 1)).toBeGreaterThanOrEqual(64);
  });

  it('uses exact monthly rates', () => {
    expect(monthlyGrowthRate('chequing')).toBe(0);
    expect(monthlyGrowthRate('unknown')).toBe(0);
    expect(monthlyGrowthRate('vehicle')).toBeCloseTo(-0.0134519, 7);
  });
});
