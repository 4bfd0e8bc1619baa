import { useState, type CSSProperties } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { regionalLocale } from '../../../i18n/language';
import { formatMoney } from '../../../lib/format';
import { useYearlySummary } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { YearlyCategorySpend, YearlySummaryData } from '../../../types';
import {
  Button,
  Card,
  CardContent,
  ChartDot,
  EmptyState,
  MoneyText,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  ShareBar,
  Skeleton,
  Stat,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { CostGroupSelector } from '../shared/CostGroupSelector';
import { LoadError } from '../shared/LoadError';
import { MonthlySpendingChart } from '../shared/MonthlySpendingChart';
import { inCostGroup, nextSort, shareRows, sortRows, type CostGroup, type ShareRow, type SortDirection } from '../shared/insights';
import '../shared/insights.css';

/** One calendar year: what went out, what came in, how net worth moved, by month and by category. */
export function YearSummaryScreen() {
  const { t } = useTranslation();
  const [year, setYear] = useState(() => new Date().getFullYear());
  const summary = useYearlySummary(year);
  const years = summary.data?.available_years ?? [year];
  const choices = years.includes(year) ? years : [year, ...years];

  return (
    <div className="screen screen--padded insights">
      <PageHeader
        title={t('nav.yearSummary')}
        actions={
          <Select value={String(year)} onValueChange={(v) => setYear(Number(v))}>
            <SelectTrigger aria-label={t('maintenance.fields.year')} className="insights-year">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {choices.map((y) => (
                <SelectItem key={y} value={String(y)}>
                  {String(y)}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        }
      />
      {summary.isPending ? (
        <Skeleton rows={6} />
      ) : summary.isError ? (
        <LoadError onRetry={() => void summary.refetch()} />
      ) : summary.data.total_spent_cents === 0 && summary.data.total_income_cents === 0 ? (
        <EmptyState
          title={t('insights.yearEmptyTitle')}
          description={t('yearSummary.noData')}
          action={
            <Button asChild>
              <Link to="/import">{t('dashboard.importStatement')}</Link>
            </Button>
          }
        />
      ) : (
        <>
          <Figures data={summary.data} />
          <MonthlySpendingChart
            rows={summary.data.monthly_totals}
            titleKey={summary.data.is_current_year ? 'yearSummary.avgMonthlySpendYtd' : 'yearSummary.avgMonthlySpend'}
          />
          <CategoryShares rows={summary.data.all_categories} />
        </>
      )}
    </div>
  );
}

function Figures({ data }: { data: YearlySummaryData }) {
  const { t } = useTranslation();
  const locale = regionalLocale(useLanguage());
  const { maskProps } = useValuesHidden();
  const gain = data.net_worth_gain_available ? data.net_worth_gain_cents : null;
  const spent = formatMoney(data.total_spent_cents, locale);
  const income = formatMoney(data.total_income_cents, locale);
  const net = formatMoney(data.cash_flow_net_cents, locale, { sign: 'always' });
  const gained = gain == null ? '—' : formatMoney(gain, locale, { sign: 'always' });
  // The figures' size follows the longest (insights.css), so twelve digits fit their card whole.
  const chars = Math.max(spent.length, income.length, net.length, gained.length);
  return (
    <div className="insights-figures" style={{ '--figure-chars': chars } as CSSProperties}>
      <Card size="sm">
        <CardContent>
          <Stat label={t('yearSummary.spent')} value={spent} {...maskProps} />
        </CardContent>
      </Card>
      <Card size="sm">
        <CardContent>
          <Stat label={t('yearSummary.income')} value={income} {...maskProps} />
        </CardContent>
      </Card>
      <Card size="sm">
        <CardContent>
          <Stat label={t('yearSummary.cashFlowNet')} value={net} caption={t('yearSummary.cashFlowNetCaption')} {...maskProps} />
        </CardContent>
      </Card>
      <Card size="sm">
        <CardContent>
          {gain == null ? (
            <Stat label={t('yearSummary.gained')} value="—" caption={t('yearSummary.noGainData')} />
          ) : (
            <Stat label={t('yearSummary.gained')} value={gained} {...maskProps} />
          )}
        </CardContent>
      </Card>
    </div>
  );
}

type Column = 'name' | 'amount';

function CategoryShares({ rows }: { rows: readonly YearlyCategorySpend[] }) {
  const { t } = useTranslation();
  const locale = regionalLocale(useLanguage());
  const { maskProps } = useValuesHidden();
  const [group, setGroup] = useState<CostGroup>('all');
  const [sort, setSort] = useState<{ column: Column; direction: SortDirection }>({ column: 'amount', direction: 'desc' });
  const segments = shareRows(inCostGroup(rows, group), t('insights.everythingElse'));
  const compare =
    sort.column === 'name'
      ? (a: ShareRow, b: ShareRow) => a.name.localeCompare(b.name, locale)
      : (a: ShareRow, b: ShareRow) => a.cents - b.cents;
  const shown = sortRows(segments, compare, sort.direction);
  const head = (column: Column, label: string, numeric: boolean) => (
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
    <section className="insights-section" aria-labelledby="year-categories-heading">
      <div>
        <h2 id="year-categories-heading" className="insights-section__title">
          {t('yearSummary.categories')}
        </h2>
        <p className="insights-section__subtitle">{t('insights.shareOfSpendingHint')}</p>
      </div>
      <CostGroupSelector value={group} onChange={setGroup} label={t('yearSummary.categories')} />
      {segments.length === 0 ? (
        <EmptyState
          title={t('insights.noCategoriesTitle')}
          description={group === 'all' ? t('yearSummary.noData') : t('insights.noCategoriesInGroup')}
        />
      ) : (
        <>
          <ShareBar segments={segments.map((s) => ({ key: s.key, value: s.cents, colour: s.colour }))} />
          <TableContainer>
            <Table>
              <caption className="ui-sr-only">{t('yearSummary.categories')}</caption>
              <TableHeader>
                <TableRow>
                  {head('name', t('spendingTrends.colCategory'), false)}
                  <TableHead numeric>{t('insights.colShare')}</TableHead>
                  {head('amount', t('insights.chartColSpent'), true)}
                </TableRow>
              </TableHeader>
              <TableBody>
                {shown.map((s) => (
                  <TableRow key={s.key}>
                    <TableCell>
                      <span className="insights-name">
                        <ChartDot colour={s.colour} />
                        {s.name}
                      </span>
                    </TableCell>
                    <TableCell numeric>{t('insights.percentOfSpending', { percent: s.percent })}</TableCell>
                    <TableCell numeric>
                      <MoneyText cents={s.cents} locale={locale} {...maskProps} />
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          </TableContainer>
          {segments.some((s) => s.isRemainder) && <p className="insights-section__subtitle">{t('insights.everythingElseNote')}</p>}
        </>
      )}
    </section>
  );
}
