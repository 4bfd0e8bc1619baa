import { beforeEach, describe, expect, it } from 'vitest';
import type { ImportComplete, ParsedTransaction } from '../../../types';
import { confirmBlock, confirmRows, draftFrom, flaggedGroups, loadDraft, pasteChoice, reviewRows, saveDraft } from './draft';

const row = (merchant: string, extra: Partial<ParsedTransaction> = {}): ParsedTransaction => ({
  merchant,
  amount_cents: 1000,
  date: '2026-03-04',
  suggested_category_id: 7,
  confidence: 0.9,
  propose_category: null,
  ...extra,
});

const complete = (transactions: ParsedTransaction[], more: Partial<ImportComplete> = {}): ImportComplete => ({
  transactions,
  flagged_count: 0,
  auto_count: transactions.length,
  unreadable: [],
  duplicate_indices: [],
  ...more,
});

beforeEach(() => localStorage.clear());

describe('the review draft', () => {
  it('starts with the duplicates unticked and one manual row per unreadable line', () => {
    const d = draftFrom(complete([row('A'), row('B')], { duplicate_indices: [1], unreadable: ['Row 3: torn'] }));
    expect(reviewRows(d).map((r) => r.checked)).toEqual([true, false]);
    expect(d.manualEntries).toHaveLength(1);
    expect(d.manualEntries[0]).toMatchObject({ merchant: '', original: 'Row 3: torn' });
  });

  it('is kept and offered only when usable', () => {
    const d = draftFrom(complete([row('A')]));
    saveDraft(d);
    expect(loadDraft()?.transactions).toEqual(d.transactions);
    for (const bad of ['{', '{"version":2,"transactions":[{}]}', '{"version":1,"transactions":[]}']) {
      localStorage.setItem('tavio:import-draft.v1', bad);
      expect(loadDraft()).toBeNull();
    }
  });

  it('groups rows needing a category by merchant, case and blanks ignored', () => {
    const d = draftFrom(
      complete([row('Shell', { confidence: 0.2 }), row('Market'), row(' SHELL ', { confidence: 0.79 }), row('Vet', { confidence: 0.1 })]),
    );
    expect(flaggedGroups(reviewRows(d)).map((g) => [g.key, g.rows.map((r) => r.index)])).toEqual([
      ['shell', [0, 2]],
      ['vet', [3]],
    ]);
  });

  it('gates the confirmation and sends the checked rows then the finished manual rows', () => {
    const d = draftFrom(complete([row('A'), row('B', { suggested_category_id: null }), row('C', { date: 'Mar 4' })]));
    expect(confirmBlock(d)).toBe('category');
    d.fieldOverrides = { '1': { budget_category_id: 9, merchant: 'B2' } };
    expect(confirmBlock(d)).toBe('date');
    d.deselected = [2];
    expect(confirmBlock(d)).toBeNull();
    d.manualEntries = [{ id: 'x', merchant: 'Hand', amount_cents: 0, budget_category_id: 0, date: '', original: null }];
    expect(confirmBlock(d)).toBe('manual');
    d.manualEntries[0] = { ...d.manualEntries[0]!, amount_cents: 250, budget_category_id: 7, date: '2026-03-09' };
    expect(confirmBlock(d)).toBeNull();
    expect(confirmRows(d)).toEqual([
      { merchant: 'A', amount_cents: 1000, budget_category_id: 7, date: '2026-03-04' },
      { merchant: 'B2', amount_cents: 1000, budget_category_id: 9, date: '2026-03-04' },
      { merchant: 'Hand', amount_cents: 250, budget_category_id: 7, date: '2026-03-09' },
    ]);
    d.deselected = [0, 1, 2];
    d.manualEntries = [];
    expect(confirmBlock(d)).toBe('empty');
  });

  it('reads a statement date written the way a date field reads it, and keeps any other as it came', () => {
    const dates = ['Dec 5, 2026', '5 déc. 2026', '2026/12/5', '2026-12-05', 'Mar 4', '2026-02-30', ''];
    const d = draftFrom(complete(dates.map((date) => row('A', { date }))));
    expect(reviewRows(d).map((r) => r.date)).toEqual(['2026-12-05', '2026-12-05', '2026-12-05', '2026-12-05', 'Mar 4', '2026-02-30', '']);
  });
});

describe('a pasted clipboard', () => {
  it.each([
    [[], { ok: false, reason: 'noImage' }],
    [[{ kind: 'string', type: 'text/plain' }], { ok: false, reason: 'noImage' }],
    [[{ kind: 'file', type: 'image/gif', size: 10 }], { ok: false, reason: 'unsupported' }],
    [[{ kind: 'file', type: 'image/png', size: 20 * 1024 * 1024 + 1 }], { ok: false, reason: 'tooLarge' }],
    [[{ kind: 'file', type: 'image/gif' }, { kind: 'file', type: 'image/jpg', size: 5 }], { ok: true, index: 1, extension: 'jpg' }],
    [[{ kind: 'file', type: 'image/png', size: 20 * 1024 * 1024 }], { ok: true, index: 0, extension: 'png' }],
  ])('%j gives %j', (items, expected) => {
    expect(pasteChoice(items)).toEqual(expected);
  });
});
