import { Link } from '@tanstack/react-router';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatMonthDayYear, formatPercent } from '../../../lib/format';
import { useNetWorthChange, useNetWorthCurrent, useNetWorthHistory } from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { NetWorthChange, NetWorthCurrent, NetWorthPeriod, NetWorthSnapshot } from '../../../types';
import {
  Alert,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  ChartDot,
  chartColourAt,
  EmptyState,
  MoneyText,
  PillTabs,
  ShareBar,
  Skeleton,
  Stat,
  SubStat,
  Table,
  TableBody,
  TableCell,
  TableFooter,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import '../shared/screen.css';
import { HistoryChart } from './HistoryChart';
import { breakdownTable } from './model';
import './net-worth.css';

const PERIODS = ['6m', '1y', 'all'] as const satisfies readonly NetWorthPeriod[];
const PERIOD_LABEL: Record<NetWorthPeriod, string> = {
  '6m': 'netWorth.period6M',
  '1y': 'netWorth.period1Y',
  all: 'netWorth.periodAll',
};

/** The household's net worth now, its history over a period, the change and the parts of the last day recorded. */
export function NetWorthScreen() {
  const { t } = useTranslation();
  const [period, setPeriod] = useState<NetWorthPeriod>('1y');
  const current = useNetWorthCurrent();
  const history = useNetWorthHistory(period);
  const change = useNetWorthChange(period);

  const now = current.data;
  const points = history.data ?? [];
  const empty =
    now !== undefined &&
    history.isSuccess &&
    points.length === 0 &&
    now.cash_cents === 0 &&
    now.investments_cents === 0 &&
    now.assets_cents === 0 &&
    now.liabilities_cents === 0;

  let body;
  if (current.isError || history.isError) {
    body = (
      <Alert variant="over">
        {t('toast.genericError')}{' '}
        <Button
          variant="link"
          size="sm"
          onClick={() => {
            void current.refetch();
            void history.refetch();
            void change.refetch();
          }}
        >
          {t('common.retry')}
        </Button>
      </Alert>
    );
  } else if (!now || history.isPending) {
    body = <Skeleton rows={6} />;
  } else if (empty) {
    body = (
      <EmptyState
        title={t('netWorth.empty.title')}
        description={t('netWorth.empty.body')}
        action={
          <Button asChild>
            <Link to="/wealth/accounts">{t('netWorth.empty.action')}</Link>
          </Button>
        }
      />
    );
  } else {
    const last = points[points.length - 1];
    body = (
      <>
        <Summary now={now} change={change.data} first={points[0]} />
        <Card className="net-worth-card">
          <CardHeader className="net-worth-card__head">
            <CardTitle>{t('netWorth.trend.tableCaption')}</CardTitle>
            <PillTabs
              label={t('netWorth.trend.tableCaption')}
              options={PERIODS}
              labels={Object.fromEntries(PERIODS.map((p) => [p, t(PERIOD_LABEL[p])]))}
              value={period}
              onChange={setPeriod}
            />
          </CardHeader>
          <CardContent className="net-worth-card__body">
            {points.length > 0 && <HistoryChart points={points} />}
            <p className="wealth-note">
              {points.length === 1 ? t('netWorth.trend.oneSnapshotOnly') : t('netWorth.trend.eventPointsNote')}
            </p>
          </CardContent>
        </Card>
        {last && <Breakdown snapshot={last} />}
      </>
    );
  }

  return (
    <div className="screen screen--padded wealth-screen">
      <PageHeader title={t('nav.netWorth')} />
      {body}
    </div>
  );
}

/** Net worth now, the change over the period and the four live parts. */
function Summary({ now, change, first }: { now: NetWorthCurrent; change: NetWorthChange | undefined; first: NetWorthSnapshot | undefined }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  let caption: string | null = null;
  if (change && first && change.direction !== 'flat') {
    const amount = masks.inSentence(formatMoney(Math.abs(change.absolute_change_cents), language));
    const words = t(change.direction === 'up' ? 'netWorth.changeUp' : 'netWorth.changeDown', {
      amount,
      date: formatMonthDayYear(first.snapshot_date, language),
    });
    caption = change.percentage_change !== 0 ? `${words} (${formatPercent(Math.abs(change.percentage_change), language)})` : words;
  }
  return (
    <Card className="net-worth-summary">
      <CardContent className="net-worth-summary__body">
        <div className="net-worth-summary__total">
          <Stat label={t('netWorth.totalLabel')} value={<MoneyText cents={now.total_cents} />} {...maskProps} />
          {caption && (
            <p className={change?.direction === 'up' ? 'net-worth-change is-up' : 'net-worth-change is-down'}>{caption}</p>
          )}
        </div>
        <div className="net-worth-summary__parts">
          <SubStat label={t('dashboard.cash')} value={<MoneyText cents={now.cash_cents} />} {...maskProps} />
          <SubStat label={t('dashboard.investments')} value={<MoneyText cents={now.investments_cents} />} {...maskProps} />
          <SubStat label={t('dashboard.assets')} value={<MoneyText cents={now.assets_cents} />} {...maskProps} />
          <SubStat label={t('accounts.debtTotalLabel')} value={<MoneyText cents={-now.liabilities_cents} />} {...maskProps} />
        </div>
      </CardContent>
    </Card>
  );
}

/** The parts of the last day recorded in the period: a bar of the positive parts and the table of all of them. */
function Breakdown({ snapshot }: { snapshot: NetWorthSnapshot }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const table = breakdownTable(snapshot);
  if (!table) return null;
  const positive = table.rows.filter((r) => r.cents > 0);
  const colourOf = (part: string) => chartColourAt(Math.max(0, positive.findIndex((r) => r.part === part)));
  return (
    <Card className="net-worth-card">
      <CardHeader>
        <CardTitle>{t('netWorth.breakdown')}</CardTitle>
      </CardHeader>
      <CardContent className="net-worth-card__body net-worth-breakdown">
        {positive.length > 0 && (
          <ShareBar segments={positive.map((r) => ({ key: r.part, value: r.cents, colour: colourOf(r.part) }))} />
        )}
        <Table>
          <caption className="ui-sr-only">
            {t('netWorth.breakdown.tableCaption')}, {formatMonthDayYear(snapshot.snapshot_date, language)}
          </caption>
          <TableHeader>
            <TableRow>
              <TableHead>{t('netWorth.breakdown.colType')}</TableHead>
              <TableHead numeric>{t('netWorth.breakdown.colAmount')}</TableHead>
              <TableHead numeric>{t('netWorth.breakdown.colShare')}</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {table.rows.map((row) => (
              <TableRow key={row.part}>
                <TableCell>
                  <span className="net-worth-breakdown__type">
                    {row.cents > 0 ? <ChartDot colour={colourOf(row.part)} /> : <span className="net-worth-breakdown__nodot" />}
                    {t(row.labelKey)}
                  </span>
                </TableCell>
                <TableCell numeric>
                  <MoneyText cents={row.cents} {...maskProps} />
                </TableCell>
                <TableCell numeric className="net-worth-breakdown__share">
                  {row.share > 0 ? formatPercent(row.share, language) : '—'}
                </TableCell>
              </TableRow>
            ))}
            {table.debtsCents > 0 && (
              <TableRow>
                <TableCell>
                  <span className="net-worth-breakdown__type">
                    <span className="net-worth-breakdown__nodot" />
                    {t('accounts.debtTotalLabel')}
                  </span>
                </TableCell>
                <TableCell numeric>
                  <MoneyText cents={-table.debtsCents} {...maskProps} />
                </TableCell>
                <TableCell numeric className="net-worth-breakdown__share">
                  —
                </TableCell>
              </TableRow>
            )}
          </TableBody>
          <TableFooter>
            <TableRow>
              <TableCell>{t('netWorth.totalLabel')}</TableCell>
              <TableCell numeric>
                <MoneyText cents={table.totalCents} {...maskProps} />
              </TableCell>
              <TableCell />
            </TableRow>
          </TableFooter>
        </Table>
        <p className="wealth-note">
          {t('netWorth.breakdown.orderNote')} {t('netWorth.breakdown.registeredNote')}
        </p>
      </CardContent>
    </Card>
  );
}
