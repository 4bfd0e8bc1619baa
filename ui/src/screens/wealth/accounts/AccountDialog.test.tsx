import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, testClient } from '../../../shell/queries/test-support';
import type { Account } from '../../../types';
import { AccountDialog } from './AccountDialog';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));

function account(fields: Partial<Account>): Account {
  return {
    id: 7,
    name: 'Everyday',
    institution: 'Coast Bank',
    account_type: 'chequing',
    currency: 'CAD',
    balance_cents: 0,
    created_at: '2026-01-01 00:00:00',
    updated_at: '2026-01-01 00:00:00',
    ...fields,
  };
}

function renderDialog(edited: Account | null) {
  const onClose = vi.fn();
  const Providers = providers(testClient(), 'en');
  const wrapper = ({ children }: { children: ReactNode }) => <Providers>{children}</Providers>;
  render(<AccountDialog account={edited} onClose={onClose} />, { wrapper });
  return onClose;
}

function typeAmount(label: string, text: string) {
  const field = screen.getByLabelText(label);
  fireEvent.focus(field);
  fireEvent.change(field, { target: { value: text } });
}

const save = () => fireEvent.click(screen.getByRole('button', { name: 'Save account' }));

beforeEach(() => {
  answerCommands({
    create_account: (args: Record<string, unknown>) => account({ id: 9, ...args }),
    update_account: (args: Record<string, unknown>) => account(args),
    update_account_balance: (args: Record<string, unknown>) => account({ id: args.id as number, balance_cents: args.balance_cents as number }),
  });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the account form', () => {
  it('creates the account, then sets the balance typed', async () => {
    const onClose = renderDialog(null);
    fireEvent.change(screen.getByLabelText(/^Name/), { target: { value: 'Everyday' } });
    fireEvent.change(screen.getByLabelText(/^Institution/), { target: { value: 'Coast Bank' } });
    typeAmount('Balance', '2500');
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls('create_account')).toEqual([{ name: 'Everyday', institution: 'Coast Bank', account_type: 'chequing', currency: 'CAD' }]);
    expect(calls('update_account_balance')).toEqual([{ id: 9, balance_cents: 250_000 }]);
  });

  it('keeps the sign a card debt is stored with', async () => {
    const onClose = renderDialog(account({ account_type: 'credit_card', balance_cents: -12_000 }));
    expect(screen.getByLabelText('Amount owed')).toHaveProperty('value', '120.00');
    typeAmount('Amount owed', '150');
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls('update_account')).toEqual([]);
    expect(calls('update_account_balance')).toEqual([{ id: 7, balance_cents: -15_000 }]);
  });

  it('leaves a balance it did not type alone, also when the account becomes a card', async () => {
    const onClose = renderDialog(account({ balance_cents: -5_000 }));
    fireEvent.keyDown(screen.getByRole('combobox', { name: /^Type/ }), { key: 'Enter' });
    fireEvent.keyDown(screen.getByRole('option', { name: 'Credit card' }), { key: 'Enter' });
    expect(screen.getByLabelText('Amount owed')).toBeTruthy();
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls('update_account')).toEqual([
      { id: 7, name: 'Everyday', institution: 'Coast Bank', account_type: 'credit_card', currency: 'CAD' },
    ]);
    expect(calls('update_account_balance')).toEqual([]);
  });

  it('puts a refused balance beside its field and edits the new account on the next try', async () => {
    answerCommands({
      create_account: (args: Record<string, unknown>) => account({ id: 9, ...args }),
      update_account_balance: () => {
        throw { type: 'validation', message: 'Balance is too large', field: 'balance_cents' };
      },
    });
    renderDialog(null);
    fireEvent.change(screen.getByLabelText(/^Name/), { target: { value: 'Everyday' } });
    fireEvent.change(screen.getByLabelText(/^Institution/), { target: { value: 'Coast Bank' } });
    typeAmount('Balance', '2500');
    save();
    await waitFor(() => expect(screen.getByText('Balance is too large')).toBeTruthy());
    save();
    await waitFor(() => expect(calls('update_account_balance')).toHaveLength(2));
    expect(calls('create_account')).toHaveLength(1);
  });
});
