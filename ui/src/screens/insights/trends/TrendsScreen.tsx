import { useState } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { regionalLocale } from '../../../i18n/language';
import { useSpendingTrends } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { CategoryCompareRow, CategoryCompareStatus } from '../../../types';
import {
  Badge,
  Button,
  EmptyState,
  MoneyText,
  PillTabs,
  Skeleton,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
  type BadgeVariant,
} from '../../../ui';
import { CostGroupSelector } from '../shared/CostGroupSelector';
import { LoadError } from '../shared/LoadError';
import { MonthlySpendingChart } from '../shared/MonthlySpendingChart';
import { inCostGroup, nextSort, sortRows, type CostGroup, type SortDirection } from '../shared/insights';
import '../shared/insights.css';
import { InsightPanel } from './InsightPanel';

type Window = '3m' | '6m' | '12m';
const WINDOWS: readonly Window[] = ['3m', '6m', '12m'];
const WINDOW_MONTHS: Record<Window, number> = { '3m': 3, '6m': 6, '12m': 12 };
const WINDOW_LABEL_KEYS: Record<Window, string> = {
  '3m': 'spending.period3M',
  '6m': 'spending.period6M',
  '12m': 'spending.period12M',
};

type Column = 'name' | 'avg' | 'target' | 'delta';

const STATUS: Record<CategoryCompareStatus, { key: string; variant: BadgeVariant }> = {
  under: { key: 'spendingTrends.statusUnder', variant: 'good' },
  on_track: { key: 'spendingTrends.statusOnTrack', variant: 'good' },
  over: { key: 'spendingTrends.statusOver', variant: 'over' },
  no_target: { key: 'spendingTrends.statusNoTarget', variant: 'neutral' },
};

function compareBy(column: Column, locale: string): (a: CategoryCompareRow, b: CategoryCompareRow) => number {
  switch (column) {
    case 'name':
      return (a, b) => a.category_name.localeCompare(b.category_name, locale);
    case 'avg':
      return (a, b) => a.avg_cents - b.avg_cents;
    case 'target':
      return (a, b) => (a.target_cents ?? -1) - (b.target_cents ?? -1);
    case 'delta': {
      const value = (r: CategoryCompareRow) => r.delta_pct ?? Number.NEGATIVE_INFINITY;
      return (a, b) => (value(a) === value(b) ? 0 : value(a) < value(b) ? -1 : 1);
    }
  }
}

/**
 * The first month the category averages count: the window opens on the first
 * day of the month `months` before this one and runs through today, and the
 * sum is divided by `months` ("June 2026").
 */
function windowStart(months: number, locale: string): string {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth() - months, 1).toLocaleDateString(locale, {
    month: 'long',
    year: 'numeric',
  });
}

/** Spending over the last 3, 6 or 12 months: the months as bars and each category against its target. */
export function TrendsScreen() {
  const { t } = useTranslation();
  const [span, setSpan] = useState<Window>('6m');
  const months = WINDOW_MONTHS[span];
  const trends = useSpendingTrends(months);
  const labels = Object.fromEntries(WINDOWS.map((w) => [w, t(WINDOW_LABEL_KEYS[w])])) as Record<Window, string>;

  return (
    <div className="screen screen--padded insights">
      <PageHeader
        title={t('nav.trends')}
        actions={<PillTabs options={WINDOWS} labels={labels} value={span} onChange={setSpan} label={t('nav.trends')} />}
      />
      {trends.isPending ? (
        <Skeleton rows={6} />
      ) : trends.isError ? (
        <LoadError onRetry={() => void trends.refetch()} />
      ) : trends.data.totals.length === 0 ? (
        <EmptyState
          title={t('insights.trendsEmptyTitle')}
          description={t('spendingTrends.noData')}
          action={
            <Button asChild>
              <Link to="/import">{t('dashboard.importStatement')}</Link>
            </Button>
          }
        />
      ) : (
        <>
          <MonthlySpendingChart rows={trends.data.totals} />
          <InsightPanel rows={trends.data.category_compare} months={months} windowLabel={labels[span]} />
          <CategoryTable rows={trends.data.category_compare} months={months} />
        </>
      )}
    </div>
  );
}

function CategoryTable({ rows, months }: { rows: readonly CategoryCompareRow[]; months: number }) {
  const { t } = useTranslation();
  const locale = regionalLocale(useLanguage());
  const { maskProps } = useValuesHidden();
  const [group, setGroup] = useState<CostGroup>('all');
  const [sort, setSort] = useState<{ column: Column; direction: SortDirection }>({ column: 'avg', direction: 'desc' });
  const shown = sortRows(inCostGroup(rows, group), compareBy(sort.column, locale), sort.direction);
  const head = (column: Column, label: string, numeric = true) => (
    <TableHead
      numeric={numeric}
      sortable
      sortDirection={sort.column === column ? sort.direction : 'none'}
      onSort={() => setSort(nextSort(sort, column, 'name'))}
    >
      {label}
    </TableHead>
  );

  return (
    <section className="insights-section" aria-labelledby="trends-categories-heading">
      <div>
        <h2 id="trends-categories-heading" className="insights-section__title">
          {t('spendingTrends.avgSpendByCategory')}
        </h2>
        <p className="insights-section__subtitle">{t('insights.avgOverMonths', { months, first: windowStart(months, locale) })}</p>
      </div>
      <CostGroupSelector value={group} onChange={setGroup} label={t('spendingTrends.avgSpendByCategory')} />
      {shown.length === 0 ? (
        <EmptyState
          title={t('insights.noCategoriesTitle')}
          description={group === 'all' ? t('spendingTrends.noData') : t('insights.noCategoriesInGroup')}
        />
      ) : (
        <TableContainer>
          <Table>
            <caption className="ui-sr-only">{t('spendingTrends.avgSpendByCategory')}</caption>
            <TableHeader>
              <TableRow>
                {head('name', t('spendingTrends.colCategory'), false)}
                {head('avg', t('spendingTrends.colAvg'))}
                {head('target', t('spendingTrends.colTarget'))}
                {head('delta', t('spendingTrends.colDelta'))}
                <TableHead>{t('spendingTrends.colStatus')}</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {shown.map((row) => (
                <TableRow key={row.category_id}>
                  <TableCell>{row.category_name}</TableCell>
                  <TableCell numeric>
                    <MoneyText cents={row.avg_cents} locale={locale} {...maskProps} />
                  </TableCell>
                  <TableCell numeric>
                    {row.target_cents != null && row.target_cents > 0 ? (
                      <MoneyText cents={row.target_cents} locale={locale} {...maskProps} />
                    ) : (
                      '—'
                    )}
                  </TableCell>
                  <TableCell numeric>
                    {row.delta_pct == null
                      ? '—'
                      : t('insights.deltaPercent', { sign: row.delta_pct > 0 ? '+' : '', percent: row.delta_pct })}
                  </TableCell>
                  <TableCell>
                    <Badge variant={STATUS[row.status].variant}>{t(STATUS[row.status].key)}</Badge>
                  </TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </TableContainer>
      )}
    </section>
  );
}
