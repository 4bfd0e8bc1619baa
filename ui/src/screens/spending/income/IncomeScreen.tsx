import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { usePeriod } from '../../../frame/period';
import { useLanguage } from '../../../i18n';
import { formatMonthDay, formatMonthYear } from '../../../lib/format';
import {
  useAccounts,
  useDeleteIncomeEntry,
  useDeleteIncomeSource,
  useIncomeEntriesByMonth,
  useIncomeSources,
  useIncomeSourceYearTotals,
  useIncomeTotal,
} from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { IncomeEntry, IncomeSourceWithLastEntry } from '../../../types';
import {
  Alert,
  Button,
  Card,
  CardContent,
  ConfirmDialog,
  EmptyState,
  MoneyText,
  Skeleton,
  Stat,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableFooter,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { incomeTypeLabel } from '../../../forms/income';
import { defaultEntryDate } from '../shared/faults';
import { ActionsHead, DeleteCell, deleteHandlers } from '../shared/rows';
import '../shared/screen.css';
import { EntryDialog } from './EntryDialog';
import { SourceDialog } from '../../../forms/SourceDialog';

type Open =
  | { kind: 'source'; source: IncomeSourceWithLastEntry | null }
  | { kind: 'entry'; entry: IncomeEntry | null }
  | { kind: 'deleteSource'; source: IncomeSourceWithLastEntry }
  | { kind: 'deleteEntry'; entry: IncomeEntry };

/** The month's income: what came in, from which sources, into which accounts. */
export function IncomeScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { year, month, label } = usePeriod();
  const { maskProps } = useValuesHidden();
  const sources = useIncomeSources();
  const entries = useIncomeEntriesByMonth(year, month);
  const total = useIncomeTotal(year, month);
  const yearTotals = useIncomeSourceYearTotals(year);
  const accounts = useAccounts();
  const deleteSource = useDeleteIncomeSource();
  const deleteEntry = useDeleteIncomeEntry();
  const [open, setOpen] = useState<Open | null>(null);
  const close = () => setOpen(null);

  const sourceList = sources.data ?? [];
  const entryList = entries.data ?? [];
  const hasSources = sourceList.length > 0;
  const accountName = (id: number | null) => (id == null ? null : accounts.data?.find((a) => a.id === id)?.name ?? null);
  const yearTotal = (sourceId: number) => yearTotals.data?.find((row) => row.source_id === sourceId)?.total_cents ?? 0;

  const confirmDeleteSource = (source: IncomeSourceWithLastEntry) =>
    deleteSource.mutate({ id: source.id }, deleteHandlers(t, close));
  const confirmDeleteEntry = (entry: IncomeEntry) => deleteEntry.mutate({ id: entry.id }, deleteHandlers(t, close));

  return (
    <div className="screen screen--padded spending-screen">
      <PageHeader
        title={t('nav.income')}
        subtitle={label}
        actions={
          <>
            <Button variant="outline" onClick={() => setOpen({ kind: 'source', source: null })}>
              {t('income.addSource')}
            </Button>
            <Button disabled={!hasSources} onClick={() => setOpen({ kind: 'entry', entry: null })}>
              {t('income.addIncomeEntry')}
            </Button>
          </>
        }
      />

      <div className="spending-summary">
        <Card size="sm" className="income__summary">
          <CardContent>
            <Stat
              label={t('income.moneyInLabel')}
              value={total.data ? <MoneyText cents={total.data.total_cents} /> : <Skeleton />}
              caption={t('income.moneyInCaption', { month: label })}
              {...maskProps}
            />
          </CardContent>
        </Card>
      </div>

      {sources.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {sources.isPending ? (
        <Skeleton rows={4} />
      ) : !hasSources ? (
        <EmptyState
          title={t('income.noSourcesTitle')}
          description={t('income.noSourcesDescription')}
          action={<Button onClick={() => setOpen({ kind: 'source', source: null })}>{t('income.addASource')}</Button>}
        />
      ) : (
        <>
          <section className="spending-section" aria-labelledby="income-sources-heading">
            <h2 id="income-sources-heading" className="spending-heading">
              {t('income.sources')}
            </h2>
            {yearTotals.isError && (
              <Alert variant="caution">
                <strong>{t('income.yearTotalsUnavailable')}</strong> {t('income.yearTotalsUnavailableDescription')}{' '}
                <Button variant="link" size="sm" onClick={() => void yearTotals.refetch()}>
                  {t('income.retryYearTotals')}
                </Button>
              </Alert>
            )}
            <TableContainer>
              <Table>
                <caption className="ui-sr-only">{t('income.sourcesTableCaption')}</caption>
                <TableHeader>
                  <TableRow>
                    <TableHead>{t('common.name')}</TableHead>
                    <TableHead>{t('common.type')}</TableHead>
                    <TableHead numeric>{t('income.yearTotal', { year })}</TableHead>
                    <ActionsHead />
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {sourceList.map((source) => (
                    <TableRow
                      key={source.id}
                      aria-label={t('income.openSource', { name: source.name })}
                      onActivate={() => setOpen({ kind: 'source', source })}
                    >
                      <TableCell>
                        <div className="spending-name">{source.name}</div>
                        <div className="spending-sub">
                          {source.last_month ? (
                            <>
                              {t('income.lastRecorded', { date: formatMonthYear(source.last_month, language) })}
                              {source.last_amount_cents != null && (
                                <>
                                  {' · '}
                                  <MoneyText cents={source.last_amount_cents} {...maskProps} />
                                </>
                              )}
                            </>
                          ) : (
                            t('income.nothingRecordedYet')
                          )}
                        </div>
                      </TableCell>
                      <TableCell dim>{incomeTypeLabel(t, source.income_type)}</TableCell>
                      <TableCell numeric>
                        {yearTotals.isError ? '—' : <MoneyText cents={yearTotal(source.id)} {...maskProps} />}
                      </TableCell>
                      <DeleteCell label={`${t('income.deleteSource')}: ${source.name}`} onDelete={() => setOpen({ kind: 'deleteSource', source })} />
                    </TableRow>
                  ))}
                </TableBody>
              </Table>
            </TableContainer>
          </section>

          <section className="spending-section" aria-labelledby="income-entries-heading">
            <h2 id="income-entries-heading" className="spending-heading">
              {t('income.entries')}
            </h2>
            {entries.isPending ? (
              <Skeleton rows={3} />
            ) : entryList.length === 0 ? (
              <EmptyState
                title={t('income.noEntriesThisMonth')}
                description={t('income.noEntriesHint')}
                action={
                  <Button variant="outline" onClick={() => setOpen({ kind: 'entry', entry: null })}>
                    {t('income.addEntry')}
                  </Button>
                }
              />
            ) : (
              <TableContainer>
                <Table>
                  <caption className="ui-sr-only">{t('income.entriesTableCaption', { month: label })}</caption>
                  <TableHeader>
                    <TableRow>
                      <TableHead>{t('common.date')}</TableHead>
                      <TableHead>{t('common.source')}</TableHead>
                      <TableHead>{t('accounts.colAccount')}</TableHead>
                      <TableHead numeric>{t('common.amount')}</TableHead>
                    <ActionsHead />
                    </TableRow>
                  </TableHeader>
                  <TableBody>
                    {entryList.map((entry) => {
                      const account = accountName(entry.account_id);
                      return (
                        <TableRow
                          key={entry.id}
                          aria-label={t('income.openEntry', { name: entry.source_name })}
                          onActivate={() => setOpen({ kind: 'entry', entry })}
                        >
                          <TableCell>{formatMonthDay(entry.date, language)}</TableCell>
                          <TableCell>{entry.source_name}</TableCell>
                          <TableCell dim title={account ? undefined : t('income.notLinkedWhy')}>
                            {account ?? t('expenses.notLinked')}
                          </TableCell>
                          <TableCell numeric>
                            <MoneyText cents={entry.amount_cents} {...maskProps} />
                          </TableCell>
                          <DeleteCell label={`${t('income.deleteEntry')}: ${entry.source_name}`} onDelete={() => setOpen({ kind: 'deleteEntry', entry })} />
                        </TableRow>
                      );
                    })}
                  </TableBody>
                  <TableFooter>
                    <TableRow>
                      <TableCell colSpan={3}>{t('income.entryCount', { count: entryList.length })}</TableCell>
                      <TableCell numeric>
                        {total.data && <MoneyText cents={total.data.total_cents} {...maskProps} />}
                      </TableCell>
                      <TableCell />
                    </TableRow>
                  </TableFooter>
                </Table>
              </TableContainer>
            )}
          </section>
        </>
      )}

      {open?.kind === 'source' && (
        <SourceDialog
          source={open.source}
          onClose={close}
          onDelete={(source) => setOpen({ kind: 'deleteSource', source })}
        />
      )}
      {open?.kind === 'entry' && (
        <EntryDialog
          entry={open.entry}
          sources={sourceList}
          defaultDate={defaultEntryDate(year, month)}
          onClose={close}
          onDelete={(entry) => setOpen({ kind: 'deleteEntry', entry })}
        />
      )}
      <ConfirmDialog
        open={open?.kind === 'deleteSource'}
        title={t('income.deleteSource')}
        description={open?.kind === 'deleteSource' ? t('income.deleteSourceWarning', { name: open.source.name }) : ''}
        confirmLabel={t('income.deleteSourceAction')}
        busy={deleteSource.isPending}
        onConfirm={() => open?.kind === 'deleteSource' && confirmDeleteSource(open.source)}
        onCancel={close}
      />
      <ConfirmDialog
        open={open?.kind === 'deleteEntry'}
        title={t('income.deleteEntry')}
        description={t('income.deleteEntryExplain')}
        confirmLabel={t('income.deleteEntryAction')}
        busy={deleteEntry.isPending}
        onConfirm={() => open?.kind === 'deleteEntry' && confirmDeleteEntry(open.entry)}
        onCancel={close}
      />
    </div>
  );
}
