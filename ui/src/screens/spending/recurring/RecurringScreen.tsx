import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import {
  useDeleteRecurringIncomeTemplate,
  useIncomeSources,
  useRecurringIncomeTemplates,
  useUpdateRecurringIncomeTemplate,
} from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { RecurringIncomeTemplate } from '../../../types';
import {
  Alert,
  Badge,
  Button,
  Card,
  CardContent,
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
import { ConfirmDialog } from '../shared/ConfirmDialog';
import { incomeTypeLabel } from '../shared/income';
import '../shared/forms.css';
import { IncomeTemplateDialog } from './IncomeTemplateDialog';
import './recurring.css';

type Open =
  | { kind: 'income'; template: RecurringIncomeTemplate | null }
  | { kind: 'deleteIncome'; template: RecurringIncomeTemplate };

/** What comes back every month: the recurring income templates, their switches and the monthly figure. */
export function RecurringScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const masks = useAmountMasks();
  const templates = useRecurringIncomeTemplates();
  const sources = useIncomeSources();
  const update = useUpdateRecurringIncomeTemplate();
  const remove = useDeleteRecurringIncomeTemplate();
  const [open, setOpen] = useState<Open | null>(null);
  const close = () => setOpen(null);

  // One table sorted by name in the interface language's collation.
  const rows = useMemo(() => {
    const collator = new Intl.Collator(language);
    return [...(templates.data ?? [])].sort((a, b) => collator.compare(a.source_name, b.source_name) || a.id - b.id);
  }, [templates.data, language]);
  const active = rows.filter((row) => row.is_active);
  const expected = active.reduce((sum, row) => sum + row.amount_cents, 0);

  const setActive = (template: RecurringIncomeTemplate, isActive: boolean) =>
    update.mutate(
      {
        id: template.id,
        source_id: template.source_id,
        amount_cents: template.amount_cents,
        day_of_month: template.day_of_month,
        account_id: template.account_id,
        is_active: isActive,
      },
      { onError: () => notify.error(t('toast.saveFailed')) },
    );

  const confirmDelete = (template: RecurringIncomeTemplate) =>
    remove.mutate(
      { id: template.id },
      {
        onSuccess: () => {
          notify.success(t('toast.deleteSuccess'));
          close();
        },
        onError: () => notify.error(t('toast.deleteFailed')),
      },
    );

  const addIncome = () => setOpen({ kind: 'income', template: null });

  return (
    <div className="screen screen--padded recurring">
      <PageHeader
        title={t('recurring.title')}
        subtitle={t('recurring.subtitle')}
        actions={<Button onClick={addIncome}>{t('recurring.addIncome')}</Button>}
      />

      <Card size="sm" className="recurring__summary">
        <CardContent>
          <Stat
            label={t('recurring.expectedLabel')}
            value={templates.data ? <MoneyText cents={expected} /> : <Skeleton />}
            caption={t('recurring.activeIncomeCount', { count: active.length })}
            {...maskProps}
          />
        </CardContent>
      </Card>

      {templates.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {templates.isPending ? (
        <Skeleton rows={4} />
      ) : rows.length === 0 ? (
        <EmptyState
          title={t('recurring.emptyTitle')}
          description={t('recurring.emptyDescription')}
          action={<Button onClick={addIncome}>{t('recurring.addIncome')}</Button>}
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
                <TableHead className="recurring__actions-head">
                  <span className="ui-sr-only">{t('accounts.colActions')}</span>
                </TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {rows.map((row) => (
                <TableRow
                  key={`income-${row.id}`}
                  aria-label={t('recurring.openTemplate', { name: row.source_name })}
                  className={row.is_active ? undefined : 'recurring__row--paused'}
                  onActivate={() => setOpen({ kind: 'income', template: row })}
                >
                  <TableCell>
                    <Badge variant="good">{t('recurring.typeIncome')}</Badge>
                  </TableCell>
                  <TableCell className="recurring__name">{row.source_name}</TableCell>
                  <TableCell dim>{incomeTypeLabel(t, row.income_type)}</TableCell>
                  <TableCell dim>{t('recurring.dayLabel', { day: row.day_of_month })}</TableCell>
                  <TableCell numeric>
                    <MoneyText cents={row.amount_cents} {...maskProps} />
                  </TableCell>
                  <TableCell onClick={(e) => e.preventDefault()} onKeyDown={(e) => e.stopPropagation()}>
                    <Switch
                      checked={row.is_active}
                      aria-label={`${t('recurring.incomeActiveLabel')}: ${row.source_name}`}
                      onCheckedChange={(checked) => setActive(row, checked)}
                    />
                  </TableCell>
                  <TableCell className="recurring__actions">
                    <Button
                      variant="ghost"
                      size="sm"
                      aria-label={`${t('recurring.deleteTemplate')}: ${row.source_name}`}
                      onClick={(e) => {
                        e.preventDefault();
                        setOpen({ kind: 'deleteIncome', template: row });
                      }}
                    >
                      {t('common.delete')}
                    </Button>
                  </TableCell>
                </TableRow>
              ))}
            </TableBody>
            <TableFooter>
              <TableRow>
                <TableCell colSpan={7}>{t('recurring.activeIncomeTemplateCount', { count: active.length })}</TableCell>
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
          onDelete={(template) => setOpen({ kind: 'deleteIncome', template })}
        />
      )}
      <ConfirmDialog
        open={open?.kind === 'deleteIncome'}
        title={t('recurring.deleteTemplate')}
        description={
          open?.kind === 'deleteIncome'
            ? t('recurring.deleteIncomeExplain', {
                amount: masks.inSentence(formatMoney(open.template.amount_cents, language)),
              })
            : ''
        }
        confirmLabel={t('common.delete')}
        busy={remove.isPending}
        onConfirm={() => open?.kind === 'deleteIncome' && confirmDelete(open.template)}
        onCancel={close}
      />
    </div>
  );
}
