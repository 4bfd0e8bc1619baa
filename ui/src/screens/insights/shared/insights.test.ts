import { describe, expect, it } from 'vitest';
import { niceTicks } from '../../../ui/Charts';
import { formatAxisDollars, inCostGroup, isBill, monthlyChartModel, nextSort, shareRows, sortRows } from './insights';

describe('cost groups', () => {
  it('decides by a keyword anywhere in the lower-cased name', () => {
    for (const name of ['Rent', 'Hydro bill', 'Parenting', 'HOME INSURANCE', 'Électricité', 'Prêt auto', 'Cell phone']) {
      expect(isBill(name), name).toBe(true);
    }
    for (const name of ['Groceries', 'Dining out', 'Entertainment', '']) expect(isBill(name), name).toBe(false);
  });

  it('keeps the rows of a group in their order', () => {
    const rows = [{ category_name: 'Rent' }, { category_name: 'Food' }, { category_name: 'Loan' }, { category_name: 'Fun' }];
    expect(inCostGroup(rows, 'all')).toEqual(rows);
    expect(inCostGroup(rows, 'bills').map((r) => r.category_name)).toEqual(['Rent', 'Loan']);
    expect(inCostGroup(rows, 'changeable').map((r) => r.category_name)).toEqual(['Food', 'Fun']);
  });
});

describe('monthly spending chart', () => {
  const rows = [
    { month: '2026-01', total_cents: 100 },
    { month: '2026-02', total_cents: 201 },
    { month: '2026-03', total_cents: 5000 },
    { month: '2026-04', total_cents: 999 },
  ];

  it('averages the completed months only and drops months after the current one', () => {
    const model = monthlyChartModel(rows, 'en-CA', '2026-03');
    expect(model.points.map((p) => p.label)).toEqual(['Jan ’26', 'Feb ’26', 'Mar ’26']);
    expect(model.current?.month).toBe('2026-03');
    // 301 / 2 = 150.5, halves rounded up.
    expect(model.averageCents).toBe(151);
    expect(model.caption).toEqual({
      key: 'insights.avgCompletedMonthsPartial',
      months: 2,
      first: 'January',
      last: 'February',
      current: 'March',
    });
  });

  it('says when no month is completed, and when the current month is absent', () => {
    const only = monthlyChartModel([{ month: '2026-03', total_cents: 500 }], 'en-CA', '2026-03');
    expect(only.averageCents).toBe(0);
    expect(only.caption).toEqual({ key: 'insights.avgNoCompletedMonths' });

    const past = monthlyChartModel(rows.slice(0, 2), 'fr-CA', '2026-09');
    expect(past.caption.key).toBe('insights.avgCompletedMonths');
    expect(past.current).toBeNull();
    expect(past.points[0]!.label).toBe('janv. ’26');
    expect(monthlyChartModel(rows, 'fr-CA', '2026-03').caption).toMatchObject({ first: 'janvier', current: 'Mars' });
  });

  it('shows a month text it cannot read unchanged, and goes compact from $10,000', () => {
    const model = monthlyChartModel([{ month: 'later', total_cents: 1_000_000 }], 'en-CA', 'zzzz');
    expect(model.points[0]!.label).toBe('later');
    expect(model.compact).toBe(true);
    expect(monthlyChartModel([{ month: '2026-01', total_cents: 999_999 }], 'en-CA', '2026-02').compact).toBe(false);
    expect(formatAxisDollars(250_000_00, 'en-CA', true)).toBe('$250K');
    expect(formatAxisDollars(1_234_56, 'en-CA', false)).toBe('$1,235');
    expect(formatAxisDollars(1_234_56, 'fr-CA', false)).toBe('1\u00a0235\u00a0$');
  });

  it('writes billions on an axis one way in French, whichever French code the screen passes', () => {
    for (const code of ['fr', 'fr-CA']) expect(formatAxisDollars(2_500_000_000_00, code, true), code).toBe('2,5\u00a0G\u00a0$');
    expect(formatAxisDollars(2_500_000_000_00, 'en', true)).toBe('$2.5B');
    expect(formatAxisDollars(1_234_56, 'en', false)).toBe('$1,235');
  });

  it('draws axis ticks to a round figure above the largest value', () => {
    expect(niceTicks(0)).toEqual([0, 1]);
    expect(niceTicks(2135_00)).toEqual([0, 1000_00, 2000_00, 3000_00]);
    expect(niceTicks(80_00)).toEqual([0, 20_00, 40_00, 60_00, 80_00]);
    expect(niceTicks(9)).toEqual([0, 2.5, 5, 7.5, 10]);
  });
});

describe('category shares', () => {
  const row = (id: number, cents: number) => ({ category_id: id, category_name: `C${id}`, spent_cents: cents });

  it('gives seven segments their own colour and adds the rest into one remainder', () => {
    const rows = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((i) => row(i, (i + 1) * 100)).concat([row(99, 0)]);
    const shares = shareRows(rows, 'Everything else');
    expect(shares.map((s) => s.name)).toEqual(['C9', 'C8', 'C7', 'C6', 'C5', 'C4', 'C3', 'Everything else']);
    expect(shares.map((s) => s.colour)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(shares[7]).toMatchObject({ cents: 600, isRemainder: true, percent: 11 });
    // 1000 of 5500 is 18.18 %.
    expect(shares[0]!.percent).toBe(18);
  });

  it('sorts ascending then reverses, and starts names ascending and figures descending', () => {
    const rows = [{ n: 'b', v: 2 }, { n: 'a', v: 2 }, { n: 'c', v: 1 }];
    expect(sortRows(rows, (x, y) => x.v - y.v, 'desc').map((r) => r.n)).toEqual(['a', 'b', 'c']);
    expect(nextSort({ column: 'avg', direction: 'desc' }, 'avg', 'name')).toEqual({ column: 'avg', direction: 'asc' });
    expect(nextSort({ column: 'avg', direction: 'desc' }, 'name', 'name')).toEqual({ column: 'name', direction: 'asc' });
    expect(nextSort({ column: 'name', direction: 'asc' }, 'target', 'name')).toEqual({ column: 'target', direction: 'desc' });
  });
});
