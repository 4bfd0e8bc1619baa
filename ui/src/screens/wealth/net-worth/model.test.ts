import { describe, expect, it } from 'vitest';
import { axisDates, breakdownTable, chartDomain, dayNumber, dayText, parseBreakdown, spansYears } from './model';

const breakdown = (parts: Record<string, number>) =>
  JSON.stringify({
    cash_cents: 0,
    crypto_cents: 0,
    housing_cents: 0,
    tfsa_cents: 0,
    rrsp_cents: 0,
    fhsa_cents: 0,
    non_registered_cents: 0,
    business_cents: 0,
    vehicles_cents: 0,
    other_cents: 0,
    ...parts,
  });

describe('the breakdown of a snapshot', () => {
  it('lists the parts largest first with their shares, then the debts the total leaves out', () => {
    // Cash 300, housing 600, an overdrawn part of -100, and cards owing 200: total 600.
    const table = breakdownTable({
      total_cents: 600,
      breakdown_json: breakdown({ cash_cents: 300, housing_cents: 600, other_cents: -100 }),
    })!;
    expect(table.rows.map((r) => [r.part, r.cents, Math.round(r.share * 10) / 10])).toEqual([
      ['housing_cents', 600, 66.7],
      ['cash_cents', 300, 33.3],
      ['other_cents', -100, 0],
    ]);
    expect(table.debtsCents).toBe(200);
    expect(table.totalCents).toBe(600);
  });

  it('reads parts by name and counts a missing or odd one as 0', () => {
    expect(parseBreakdown('{"tfsa_cents":5,"cash_cents":"7"}')).toMatchObject({ tfsa_cents: 5, cash_cents: 0, other_cents: 0 });
    expect(parseBreakdown('not json')).toBeNull();
    expect(parseBreakdown('[1]')).toBeNull();
    expect(breakdownTable({ total_cents: 0, breakdown_json: '' })).toBeNull();
  });

  it('has no rows and no debts for an empty day', () => {
    expect(breakdownTable({ total_cents: 0, breakdown_json: breakdown({}) })).toEqual({ rows: [], debtsCents: 0, totalCents: 0 });
  });
});

describe('the history chart', () => {
  it('widens a flat line around its value and keeps a range that nearly reaches 0 from above', () => {
    const [lo, hi] = chartDomain([500_00]);
    expect(lo).toBeLessThan(500_00);
    expect(hi).toBeGreaterThan(500_00);
    expect(chartDomain([10_00, 100_00])[0]).toBe(0);
    const [farLo] = chartDomain([1_000_000_00, 1_010_000_00]);
    expect(farLo).toBeGreaterThan(0);
    const [negLo, negHi] = chartDomain([-50_00, 20_00]);
    expect(negLo).toBeLessThan(-50_00);
    expect(negHi).toBeGreaterThan(20_00);
  });

  it('spaces the axis dates evenly in time from the first day to the last', () => {
    expect(axisDates('2026-01-01', '2026-01-31', 4)).toEqual(['2026-01-01', '2026-01-11', '2026-01-21', '2026-01-31']);
    expect(axisDates('2026-03-05', '2026-03-05', 6)).toEqual(['2026-03-05']);
    // Fewer days than labels: each day once.
    expect(axisDates('2025-12-31', '2026-01-02', 6)).toEqual(['2025-12-31', '2026-01-01', '2026-01-02']);
    expect(dayText(dayNumber('2024-02-29'))).toBe('2024-02-29');
  });

  it('adds the year only when the points lie in more than one calendar year', () => {
    expect(spansYears(['2026-01-05', '2026-12-31'])).toBe(false);
    expect(spansYears(['2025-12-31', '2026-01-01'])).toBe(true);
  });
});
