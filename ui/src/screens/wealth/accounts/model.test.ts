import { describe, expect, it } from 'vitest';
import type { Account, AccountCurrency, AccountType } from '../../../types';
import { balanceToStore, deleteRefusalText, groupAccounts, positionsByCurrency, shownBalance } from './model';

let nextId = 1;
function account(account_type: AccountType, balance_cents: number, currency: AccountCurrency = 'CAD', name = `A${nextId}`): Account {
  return {
    id: nextId++,
    name,
    institution: 'Bank',
    account_type,
    currency,
    balance_cents,
    created_at: '2026-01-01 00:00:00',
    updated_at: '2026-01-01 00:00:00',
  };
}

describe('accounts by type', () => {
  it('groups in the fixed order with the cards last, keeping the order within a group', () => {
    const list = [account('credit_card', -100), account('savings', 5), account('chequing', 1, 'CAD', 'b'), account('chequing', 2, 'CAD', 'a')];
    const groups = groupAccounts(list);
    expect(groups.map((g) => g.type)).toEqual(['chequing', 'savings', 'credit_card']);
    expect(groups[0]!.accounts.map((a) => a.name)).toEqual(['b', 'a']);
  });
});

describe('positions by currency', () => {
  it('counts cards as debts by absolute value and never adds the two currencies', () => {
    const list = [
      account('chequing', 100_00),
      account('chequing', -20_00),
      account('credit_card', -50_00),
      account('credit_card', 30_00),
      account('tfsa', 1_000_00, 'USD'),
    ];
    expect(positionsByCurrency(list)).toEqual([
      { currency: 'CAD', assetsCents: 80_00, debtsCents: 80_00, totalCents: 0 },
      { currency: 'USD', assetsCents: 1_000_00, debtsCents: 0, totalCents: 1_000_00 },
    ]);
  });

  it('shows only the currencies that have an account', () => {
    expect(positionsByCurrency([account('savings', 1, 'USD')]).map((p) => p.currency)).toEqual(['USD']);
    expect(positionsByCurrency([])).toEqual([]);
  });
});

describe('the balance of the form', () => {
  it.each([
    // type, typed, stored before, stored after
    ['credit_card', 500_00, -120_00, -500_00],
    ['credit_card', 500_00, 120_00, 500_00],
    ['credit_card', 500_00, 0, 500_00],
    ['credit_card', 500_00, null, 500_00],
    ['credit_card', 0, -120_00, 0],
    ['chequing', 500_00, -120_00, 500_00],
    ['savings', 0, 10, 0],
  ] as const)('%s: typed %d over %s stores %d', (type, typed, stored, expected) => {
    expect(balanceToStore(type, typed, stored)).toBe(expected);
  });

  it('shows what a card owes and any other balance as it stands', () => {
    expect(shownBalance({ account_type: 'credit_card', balance_cents: -75_00 })).toBe(75_00);
    expect(shownBalance({ account_type: 'chequing', balance_cents: -75_00 })).toBe(-75_00);
  });
});

describe('a refused delete', () => {
  const t = (key: string, options?: Record<string, unknown>) => `${key}:${JSON.stringify(options ?? {})}`;

  it('words the projects refusal again with its names', () => {
    const raw = {
      type: 'validation',
      message: 'This account still holds money set aside for: Car, Trip. Delete those contributions first.',
      field: 'id',
    };
    expect(deleteRefusalText(raw, t, 'failed')).toBe('accounts.deleteRefusedProjects:{"projects":"Car, Trip"}');
  });

  it.each([
    [{ type: 'database', message: 'Account not found' }, 'failed'],
    [{ type: 'validation', message: 'Something else', field: 'id' }, 'Something else'],
    ['boom', 'failed'],
    [null, 'failed'],
  ])('%j reads as %s', (raw, expected) => {
    expect(deleteRefusalText(raw, t, 'failed')).toBe(expected);
  });
});
