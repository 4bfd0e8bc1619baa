import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import {
  useDeleteRecurringIncomeTemplate,
  useDeleteRecurringTemplate,
  useIncomeSources,
  useRecurringIncomeTemplates,
  useRecurringTemplates,
  useUpdateRecurringIncomeTemplate,
  useUpdateRecurringTemplate,
} from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { RecurringExpenseTemplate, RecurringIncomeTemplate } from '../../../types';
import {
  Alert,
  Badge,
  Button,
  Card,
  CardContent,
  ConfirmDialog,
  EmptyState,
  MoneyText,
  Skeleton,
  Stat,
  Switch,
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
import { incomeTypeLabel } from '../../../forms/income';
import { ActionsHead, DeleteCell, deleteHandlers } from '../shared/rows';
import '../shared/screen.css';
import { ExpenseTemplateDialog } from './ExpenseTemplateDialog';
import { IncomeTemplateDialog } from './IncomeTemplateDialog';
import { activeTotal, recurringRows, type RecurringRow } from './rows';

type Open =
  | { kind: 'income'; template: RecurringIncomeTemplate | null }
  | { kind: 'expense'; template: RecurringExpenseTemplate | null }
  | { kind: 'delete'; row: RecurringRow };

/** What comes back every month: recurring expenses and income, their switches and the monthly figures. */
export function RecurringScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const masks = useAmountMasks();
  const incomeTemplates = useRecurringIncomeTemplates();
  const expenseTemplates = useRecurringTemplates();
  const sources = useIncomeSources();
  const { choices, categories } = useCategoryChoices();
  const updateIncome = useUpdateRecurringIncomeTemplate();
  const updateExpense = useUpdateRecurringTemplate();
  const removeIncome = useDeleteRecurringIncomeTemplate();
  const removeExpense = useDeleteRecurringTemplate();
  const [open, setOpen] = useState<Open | null>(null);
  const close = () => setOpen(null);

  const rows = useMemo(
    () =>
      recurringRows(expenseTemplates.data ?? [], incomeTemplates.data ?? [], language, {
        category: (id) => categories.find((c) => c.id === id)?.name ?? t('expenses.uncategorized'),
        incomeType: (type) => incomeTypeLabel(t, type),
      }),
    [expenseTemplates.data, incomeTemplates.data, language, categories, t],
  );
  const activeExpenses = activeTotal(rows, 'expense');
  const activeIncome = activeTotal(rows, 'income');

  const setActive = (row: RecurringRow, isActive: boolean) => {
    const failed = { onError: () => notify.error(t('toast.saveFailed')) };
    if (row.kind === 'expense') {
      const { id, merchant, amount_cents, budget_category_id, day_of_month } = row.template;
      updateExpense.mutate({ id, merchant, amount_cents, budget_category_id, day_of_month, is_active: isActive }, failed);
    } else {
      const { id, source_id, amount_cents, day_of_month, account_id } = row.template;
      updateIncome.mutate({ id, source_id, amount_cents, day_of_month, account_id, is_active: isActive }, failed);
    }
  };

  const confirmDelete = (row: RecurringRow) => {
    const remove = row.kind === 'expense' ? removeExpense : removeIncome;
    remove.mutate({ id: row.id }, deleteHandlers(t, close));
  };

  const addIncome = () => setOpen({ kind: 'income', template: null });
  const addExpense = () => setOpen({ kind: 'expense', template: null });
  const addButtons = (
    <>
      <Button variant="outline" onClick={addIncome}>
        {t('recurring.addIncome')}
      </Button>
      <Button onClick={addExpense}>{t('recurring.addTemplate')}</Button>
    </>
  );
  const loaded = incomeTemplates.data && expenseTemplates.data;
  const pending = incomeTemplates.isPending || expenseTemplates.isPending;
  const deleting = open?.kind === 'delete' ? open.row : null;

  return (
    <div className="screen screen--padded spending-screen">
      <PageHeader title={t('recurring.title')} subtitle={t('recurring.subtitle')} actions={addButtons} />

      <div className="spending-summary">
        <Card size="sm" className="recurring__committed">
          <CardContent>
            <Stat
              label={t('recurring.committedLabel')}
              value={loaded ? <MoneyText cents={activeExpenses.cents} /> : <Skeleton />}
              caption={t('recurring.activeCount', { count: activeExpenses.count })}
              {...maskProps}
            />
          </CardContent>
        </Card>
        <Card size="sm" className="recurring__summary">
          <CardContent>
            <Stat
              label={t('recurring.expectedLabel')}
              value={loaded ? <MoneyText cents={activeIncome.cents} /> : <Skeleton />}
              caption={t('recurring.activeIncomeCount', { count: activeIncome.count })}
              {...maskProps}
            />
          </CardContent>
        </Card>
      </div>

      {(incomeTemplates.isError || expenseTemplates.isError) && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {pending ? (
        <Skeleton rows={4} />
      ) : rows.length === 0 ? (
        <EmptyState
          title={t('recurring.emptyTitle')}
          description={t('recurring.emptyDescription')}
          action={<div className="spending-empty-actions">{addButtons}</div>}
        />
      ) : (
        <TableContainer>
          <Table>
            <caption className="ui-sr-only">{t('recurring.tableCaption')}</caption>
            <TableHeader>
              <TableRow>
                <TableHead>{t('recurring.typeColumn')}</TableHead>
                <TableHead>{t('recurring.nameColumn')}</TableHead>
                <TableHead>{t('recurring.categoryColumn')}</TableHead>
                <TableHead>{t('recurring.dayColumn')}</TableHead>
                <TableHead numeric>{t('common.amount')}</TableHead>
                <TableHead>{t('recurring.activeColumn')}</TableHead>
                <ActionsHead />
              </TableRow>
            </TableHeader>
            <TableBody>
              {rows.map((row) => (
                <TableRow
                  key={`${row.kind}-${row.id}`}
                  aria-label={t('recurring.openTemplate', { name: row.name })}
                  className={row.active ? undefined : 'spending-row--paused'}
                  onActivate={() =>
                    setOpen(
                      row.kind === 'expense'
                        ? { kind: 'expense', template: row.template }
                        : { kind: 'income', template: row.template },
                    )
                  }
                >
                  <TableCell>
                    {row.kind === 'expense' ? (
                      <Badge variant="neutral">{t('recurring.typeExpense')}</Badge>
                    ) : (
                      <Badge variant="good">{t('recurring.typeIncome')}</Badge>
                    )}
                  </TableCell>
                  <TableCell className="spending-name">{row.name}</TableCell>
                  <TableCell dim>
                    {row.detail}
                  </TableCell>
                  <TableCell dim>{t(row.day === 1 ? 'recurring.dayLabelFirst' : 'recurring.dayLabel', { day: row.day })}</TableCell>
                  <TableCell numeric>
                    <MoneyText cents={row.amount_cents} {...maskProps} />
                  </TableCell>
                  <TableCell onClick={(e) => e.preventDefault()} onKeyDown={(e) => e.stopPropagation()}>
                    <Switch
                      checked={row.active}
                      aria-label={`${t(row.kind === 'expense' ? 'recurring.expenseActiveLabel' : 'recurring.incomeActiveLabel')}: ${row.name}`}
                      onCheckedChange={(checked) => setActive(row, checked)}
                    />
                  </TableCell>
                  <DeleteCell
                    label={`${t('recurring.deleteTemplate')}: ${row.name}`}
                    onDelete={() => setOpen({ kind: 'delete', row })}
                  />
                </TableRow>
              ))}
            </TableBody>
            <TableFooter>
              <TableRow>
                <TableCell colSpan={7}>
                  {t('recurring.activeTemplateCount', { count: activeExpenses.count })}
                  {' · '}
                  {t('recurring.activeIncomeTemplateCount', { count: activeIncome.count })}
                </TableCell>
              </TableRow>
            </TableFooter>
          </Table>
        </TableContainer>
      )}

      {open?.kind === 'income' && (
        <IncomeTemplateDialog
          template={open.template}
          sources={sources.data ?? []}
          onClose={close}
          onDelete={(template) => setOpen({ kind: 'delete', row: rows.find((r) => r.kind === 'income' && r.id === template.id)! })}
        />
      )}
      {open?.kind === 'expense' && (
        <ExpenseTemplateDialog
          template={open.template}
          categories={choices}
          onClose={close}
          onDelete={(template) =>
            setOpen({ kind: 'delete', row: rows.find((r) => r.kind === 'expense' && r.id === template.id)! })
          }
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={t('recurring.deleteTemplate')}
        description={
          deleting === null
            ? ''
            : deleting.kind === 'income'
              ? t('recurring.deleteIncomeExplain', {
                  amount: masks.inSentence(formatMoney(deleting.amount_cents, language)),
                })
              : t('recurring.deleteTemplateExplain')
        }
        confirmLabel={t('common.delete')}
        busy={removeIncome.isPending || removeExpense.isPending}
        onConfirm={() => deleting && confirmDelete(deleting)}
        onCancel={close}
      />
    </div>
  );
}
