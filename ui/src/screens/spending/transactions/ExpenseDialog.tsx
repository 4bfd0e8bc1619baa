import { useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { accountsQuery, useAccounts, useCreateExpense, useUpdateExpense } from '../../../shell/queries';
import { useAmountMasks } from '../../../theme/valuesHidden';
import type { Expense } from '../../../types';
import { CategoryField } from '../shared/CategoryField';
import { FormDialog } from '../../../forms/FormDialog';
import {
  AccountField,
  DateField,
  MerchantField,
  MoneyField,
  accountIdOf,
  accountValueOf,
  type PickerGroup,
} from '../../../forms/fields';
import { expenseFaults, faultTexts } from '../shared/faults';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';
import { balanceMoves } from './expenses';

const FIELDS = ['merchant', 'amount_cents', 'budget_category_id', 'date', 'account_id'] as const;
type FieldName = (typeof FIELDS)[number];

export interface ExpenseDialogProps {
  /** The expense to edit; none to record a new one. */
  expense: Expense | null;
  categories: PickerGroup[];
  /** The date a new expense starts with ("YYYY-MM-DD"). */
  defaultDate: string;
  onClose: () => void;
  onDelete?: (expense: Expense) => void;
}

/**
 * Records or edits one expense; from the merchant to the save, every field is
 * reached with the keyboard. Enter saves, Escape cancels. Once saved, the notice
 * says how the linked account's balance moved.
 */
export function ExpenseDialog({ expense, categories, defaultDate, onClose, onDelete }: ExpenseDialogProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const qc = useQueryClient();
  const masks = useAmountMasks();
  const accounts = useAccounts();
  const create = useCreateExpense();
  const update = useUpdateExpense();
  const [merchant, setMerchant] = useState(expense?.merchant ?? '');
  const [amount, setAmount] = useState(expense?.amount_cents ?? 0);
  const [categoryId, setCategoryId] = useState(expense ? String(expense.budget_category_id) : '');
  const [date, setDate] = useState(expense?.date ?? defaultDate);
  const [accountId, setAccountId] = useState(accountValueOf(expense?.account_id));
  const savedText = expense ? t('expenses.expenseUpdated') : t('expenses.expenseSaved');

  // The balances as they stood before the save, compared with a fresh reading after it.
  const announce = (before: typeof accounts.data, saved: Expense) => {
    void qc
      .fetchQuery({ ...accountsQuery(), staleTime: 0 })
      .then((after) => balanceMoves(before ?? [], after, [expense?.account_id, saved.account_id]))
      .catch(() => [])
      .then((moves) => {
        const money = (cents: number, currency: string) => masks.inSentence(formatMoney(cents, language, { currency }));
        const description = moves
          .map((m) =>
            t('expenses.balanceEffect', {
              account: m.name,
              before: money(m.before, m.currency),
              after: money(m.after, m.currency),
            }),
          )
          .join(' ');
        notify.success(savedText, description ? { description } : undefined);
      });
  };

  const form = useWriteForm<FieldName, Expense>(
    FIELDS,
    {
      saved: (saved) => announce(accounts.data, saved),
      failed: expense ? t('expenses.expenseUpdateFailed') : t('expenses.expenseSaveFailed'),
    },
    onClose,
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<FieldName> = faultTexts(t, expenseFaults({ merchant, amount, categoryId }));
    if (date === '') found.date = t('expenses.dateRequired');
    form.submit(found, () => {
      const fields = {
        merchant,
        amount_cents: amount,
        budget_category_id: Number(categoryId),
        date,
        account_id: accountIdOf(accountId),
      };
      if (expense) update.mutate({ id: expense.id, ...fields }, form.handlers);
      else create.mutate(fields, form.handlers);
    });
  };

  return (
    <FormDialog
      title={expense ? t('expenses.editExpense') : t('budget.addExpense')}
      description={expense ? t('expenses.editExpenseDescription') : t('expenses.addExpenseDescription')}
      saveLabel={t('expenses.saveExpense')}
      busy={create.isPending || update.isPending}
      onSubmit={submit}
      onClose={onClose}
      onDelete={expense && onDelete ? () => onDelete(expense) : undefined}
      deleteLabel={t('expenses.deleteExpense')}
    >
      <MerchantField value={merchant} error={form.errors.merchant} onChange={setMerchant} />
      <div className="ui-form__row">
        <MoneyField label={t('common.amount')} value={amount} error={form.errors.amount_cents} onChange={setAmount} />
        <DateField value={date} onChange={setDate} error={form.errors.date} />
      </div>
      <CategoryField
        choices={categories}
        value={categoryId}
        onChange={setCategoryId}
        error={form.errors.budget_category_id}
      />
      <AccountField
        value={accountId}
        onChange={setAccountId}
        hint={t('expenses.accountLinkHelp')}
        error={form.errors.account_id}
      />
    </FormDialog>
  );
}
