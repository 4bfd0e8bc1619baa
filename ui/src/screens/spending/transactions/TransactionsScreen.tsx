import { useMemo, useState } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { usePeriod } from '../../../frame/period';
import { useLanguage } from '../../../i18n';
import { formatMonthDay } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useAccounts, useDeleteExpense, useExpensesByMonth } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { Expense } from '../../../types';
import {
  Alert,
  Badge,
  BulkBar,
  Button,
  Checkbox,
  ConfirmDialog,
  EmptyState,
  Input,
  MoneyText,
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectTrigger,
  SelectValue,
  Skeleton,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableFooter,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { useCategoryChoices } from '../shared/CategoryField';
import { defaultEntryDate } from '../shared/faults';
import { ActionsHead, DeleteCell } from '../shared/rows';
import '../shared/screen.css';
import { ExpenseDialog } from './ExpenseDialog';
import { filterExpenses, hasFilters, NO_FILTERS, type ExpenseFilters } from './expenses';
import './transactions.css';

const ALL_CATEGORIES = 'all';

/** `linked`: at least one of the expenses to delete changed an account's balance. */
type Open = { kind: 'expense'; expense: Expense | null } | { kind: 'delete'; ids: number[]; linked: boolean };

/** The month's expenses: search, filter, select, and add, edit or delete through a form. */
export function TransactionsScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { year, month, label, key } = usePeriod();
  const { maskProps } = useValuesHidden();
  const expenses = useExpensesByMonth(year, month);
  const accounts = useAccounts();
  const { choices, categories, ready } = useCategoryChoices();
  const remove = useDeleteExpense();
  const [filters, setFilters] = useState<ExpenseFilters>(NO_FILTERS);
  const [selection, setSelection] = useState<{ month: string; ids: Set<number> }>({ month: key, ids: new Set() });
  const [open, setOpen] = useState<Open | null>(null);
  const [deleting, setDeleting] = useState(false);
  const close = () => setOpen(null);

  // A selection belongs to the month it was made in.
  const selected = selection.month === key ? selection.ids : new Set<number>();
  const setSelected = (ids: Set<number>) => setSelection({ month: key, ids });

  const categoryName = (id: number) => categories.find((c) => c.id === id)?.name ?? t('expenses.uncategorized');
  const accountName = (id: number | null) =>
    id == null ? null : (accounts.data?.find((a) => a.id === id)?.name ?? null);
  const all = expenses.data ?? [];
  const rows = useMemo(
    () =>
      filterExpenses(expenses.data ?? [], filters, (id) => categories.find((c) => c.id === id)?.name ?? ''),
    [expenses.data, filters, categories],
  );
  const shownSelected = rows.filter((e) => selected.has(e.id));
  const total = rows.reduce((sum, e) => sum + e.amount_cents, 0);
  const canAdd = choices.length > 0;
  const addExpense = () => setOpen({ kind: 'expense', expense: null });

  const toggle = (id: number, on: boolean) => {
    const next = new Set(selected);
    if (on) next.add(id);
    else next.delete(id);
    setSelected(next);
  };
  const allShownSelected = rows.length > 0 && shownSelected.length === rows.length;

  const confirmDelete = async (ids: number[]) => {
    setDeleting(true);
    let failed = 0;
    for (const id of ids) {
      try {
        await remove.mutateAsync({ id });
      } catch {
        failed += 1;
      }
    }
    setDeleting(false);
    const done = ids.length - failed;
    if (done > 0) notify.success(t('expenses.deletedCount', { count: done }));
    if (failed > 0) notify.error(t('expenses.deleteFailed', { count: failed }));
    const left = new Set(selected);
    for (const id of ids) left.delete(id);
    setSelected(left);
    close();
  };

  const clearFilters = () => setFilters(NO_FILTERS);

  return (
    <div className="screen screen--padded spending-screen transactions">
      <PageHeader
        title={t('nav.transactions')}
        subtitle={t('transactions.subtitle', { period: label })}
        actions={
          <Button disabled={!canAdd} onClick={addExpense}>
            {t('budget.addExpense')}
          </Button>
        }
      />

      {expenses.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {ready && !canAdd && all.length === 0 ? (
        <EmptyState
          title={t('expenses.noExpensesThisMonth')}
          description={t('transactions.needsBudget')}
          action={
            <Button asChild>
              <Link to="/spending/budget">{t('transactions.goToBudget')}</Link>
            </Button>
          }
        />
      ) : (
        <>
          <div className="transactions__filters" role="search">
            <Input
              type="search"
              className="transactions__search"
              aria-label={t('expenses.searchMerchants')}
              placeholder={t('expenses.searchMerchants')}
              value={filters.query}
              onChange={(e) => setFilters({ ...filters, query: e.target.value })}
            />
            <Select
              value={filters.categoryId === '' ? ALL_CATEGORIES : filters.categoryId}
              onValueChange={(v) => setFilters({ ...filters, categoryId: v === ALL_CATEGORIES ? '' : v })}
            >
              <SelectTrigger className="transactions__category" aria-label={t('transactions.filterCategory')}>
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={ALL_CATEGORIES}>{t('transactions.allCategories')}</SelectItem>
                {choices.map((group) => (
                  <SelectGroup key={group.label}>
                    <SelectLabel>{group.label}</SelectLabel>
                    {group.options.map((o) => (
                      <SelectItem key={o.value} value={o.value}>
                        {o.label}
                      </SelectItem>
                    ))}
                  </SelectGroup>
                ))}
              </SelectContent>
            </Select>
            {hasFilters(filters) && (
              <Button variant="ghost" onClick={clearFilters}>
                {t('expenses.clearFilters')}
              </Button>
            )}
          </div>

          {shownSelected.length > 0 && (
            <BulkBar
              countLabel={t('expenses.selectedCount', { count: shownSelected.length })}
              sum={
                <MoneyText cents={shownSelected.reduce((sum, e) => sum + e.amount_cents, 0)} {...maskProps} />
              }
              onClear={() => setSelected(new Set())}
            >
              <Button
                variant="destructive"
                size="sm"
                onClick={() =>
                  setOpen({
                    kind: 'delete',
                    ids: shownSelected.map((e) => e.id),
                    linked: shownSelected.some((e) => e.account_id !== null),
                  })
                }
              >
                {t('common.delete')}
              </Button>
            </BulkBar>
          )}

          {expenses.isPending ? (
            <Skeleton rows={5} />
          ) : all.length === 0 ? (
            <EmptyState
              title={t('expenses.noExpensesThisMonth')}
              description={t('expenses.noExpensesHint')}
              action={
                <Button disabled={!canAdd} onClick={addExpense}>
                  {t('budget.addExpense')}
                </Button>
              }
            />
          ) : rows.length === 0 ? (
            <EmptyState
              title={t('expenses.noMatchTitle')}
              description={t('transactions.noMatchHint')}
              action={
                <Button variant="outline" onClick={clearFilters}>
                  {t('expenses.clearFilters')}
                </Button>
              }
            />
          ) : (
            <TableContainer>
              <Table>
                <caption className="ui-sr-only">{t('expenses.tableCaption', { period: label })}</caption>
                <TableHeader>
                  <TableRow>
                    <TableHead className="transactions__check">
                      <Checkbox
                        aria-label={t('expenses.selectAllRows')}
                        checked={allShownSelected}
                        indeterminate={shownSelected.length > 0 && !allShownSelected}
                        onCheckedChange={() =>
                          setSelected(allShownSelected ? new Set() : new Set([...selected, ...rows.map((e) => e.id)]))
                        }
                      />
                    </TableHead>
                    <TableHead>{t('common.date')}</TableHead>
                    <TableHead>{t('expenses.merchant')}</TableHead>
                    <TableHead>{t('common.category')}</TableHead>
                    <TableHead>{t('expenses.account')}</TableHead>
                    <TableHead numeric>{t('common.amount')}</TableHead>
                    <ActionsHead />
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {rows.map((expense) => {
                    const account = accountName(expense.account_id);
                    return (
                      <TableRow
                        key={expense.id}
                        selected={selected.has(expense.id)}
                        aria-label={t('expenses.openExpense', { merchant: expense.merchant })}
                        onActivate={() => setOpen({ kind: 'expense', expense })}
                      >
                        <TableCell
                          className="transactions__check"
                          onClick={(e) => e.preventDefault()}
                          onKeyDown={(e) => e.stopPropagation()}
                        >
                          <Checkbox
                            aria-label={t('expenses.selectRow', { merchant: expense.merchant })}
                            checked={selected.has(expense.id)}
                            onCheckedChange={(on) => toggle(expense.id, on === true)}
                          />
                        </TableCell>
                        <TableCell>{formatMonthDay(expense.date, language)}</TableCell>
                        <TableCell>
                          <span className="spending-name">{expense.merchant}</span>
                          {expense.source === 'recurring' && (
                            <Badge className="transactions__badge" title={t('expenses.fromRecurringWhy')}>
                              {t('expenses.fromRecurring')}
                            </Badge>
                          )}
                          {expense.source === 'import' && (
                            <Badge className="transactions__badge" title={t('expenses.fromImportWhy')}>
                              {t('expenses.fromImport')}
                            </Badge>
                          )}
                        </TableCell>
                        <TableCell dim>{categoryName(expense.budget_category_id)}</TableCell>
                        <TableCell dim title={account ? undefined : t('expenses.notLinkedWhy')}>
                          {account ?? t('expenses.notLinked')}
                        </TableCell>
                        <TableCell numeric>
                          <MoneyText cents={expense.amount_cents} {...maskProps} />
                        </TableCell>
                        <DeleteCell
                          label={`${t('expenses.deleteExpense')}: ${expense.merchant}`}
                          onDelete={() => setOpen({ kind: 'delete', ids: [expense.id], linked: expense.account_id !== null })}
                        />
                      </TableRow>
                    );
                  })}
                </TableBody>
                <TableFooter>
                  <TableRow>
                    <TableCell colSpan={5}>{t('expenses.rowCount', { count: rows.length })}</TableCell>
                    <TableCell numeric>
                      <MoneyText cents={total} {...maskProps} />
                    </TableCell>
                    <TableCell />
                  </TableRow>
                </TableFooter>
              </Table>
            </TableContainer>
          )}
        </>
      )}

      {open?.kind === 'expense' && (
        <ExpenseDialog
          expense={open.expense}
          categories={choices}
          defaultDate={defaultEntryDate(year, month)}
          onClose={close}
          onDelete={(expense) => setOpen({ kind: 'delete', ids: [expense.id], linked: expense.account_id !== null })}
        />
      )}
      <ConfirmDialog
        open={open?.kind === 'delete'}
        title={t('expenses.deleteExpense')}
        description={
          open?.kind === 'delete'
            ? t(open.linked ? 'expenses.deleteSelectedExplain' : 'expenses.deleteUnlinkedExplain', {
                count: open.ids.length,
              })
            : ''
        }
        confirmLabel={t('common.delete')}
        busy={deleting}
        onConfirm={() => open?.kind === 'delete' && void confirmDelete(open.ids)}
        onCancel={close}
      />
    </div>
  );
}
