import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { isFrench } from '../../../i18n/language';
import { formatMoney, formatMonthDay, formatMonthDayShortYear, formatOneDecimal } from '../../../lib/format';
import { useNetWorthCurrent, useNetWorthSnapshotsRecent } from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import { CardError } from './CardError';
import { Button, Card, CardContent, CardHeader, CardTitle, ChartTable, MoneyText, Skeleton, Sparkline } from '../../../ui';

/** Net worth now, its last twelve snapshots as a line, the change over them and its parts. */
export function NetWorthCard() {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const current = useNetWorthCurrent();
  const recent = useNetWorthSnapshotsRecent();
  const now = current.data;
  const points = recent.data ?? [];

  let body;
  if (current.isError || recent.isError) {
    body = (
      <CardError
        onRetry={() => {
          void current.refetch();
          void recent.refetch();
        }}
      />
    );
  } else if (!now || recent.isPending) {
    body = <Skeleton rows={4} />;
  } else if (
    points.length === 0 &&
    now.cash_cents === 0 &&
    now.investments_cents === 0 &&
    now.assets_cents === 0 &&
    now.liabilities_cents === 0
  ) {
    body = (
      <>
        <p className="today-text">{t('dashboard.noAccountsOrAssets')}</p>
        <div>
          <Button variant="outline" size="sm" asChild>
            <Link to="/wealth/accounts">{t('dashboard.goToAccounts')}</Link>
          </Button>
        </div>
      </>
    );
  } else {
    const first = points[0];
    const change = first && points.length > 1 ? points[points.length - 1]!.total_cents - first.total_cents : 0;
    const percent = first && first.total_cents !== 0 ? Math.abs((change / first.total_cents) * 100) : null;
    const amount = masks.inSentence(formatMoney(Math.abs(change), language));
    body = (
      <>
        <MoneyText cents={now.total_cents} className="today-figure" {...maskProps} />
        {points.length > 1 && <Sparkline values={points.map((p) => p.total_cents)} />}
        <p className={change > 0 ? 'today-good' : change < 0 ? 'today-over' : 'today-dim'}>
          {change === 0 || !first
            ? t('dashboard.noChange')
            : t(change > 0 ? 'netWorth.changeUp' : 'netWorth.changeDown', {
                amount,
                date: formatMonthDay(first.snapshot_date, language),
              })}
          {change !== 0 && percent != null && ` (${formatOneDecimal(percent, language)}${isFrench(language) ? '\u00a0%' : '%'})`}
        </p>
        <ul className="today-list">
          {(
            [
              ['dashboard.cash', now.cash_cents],
              ['dashboard.investments', now.investments_cents],
              ['dashboard.assets', now.assets_cents],
              // Debts count against the total, so the rows add up to it.
              ['accounts.debtTotalLabel', -now.liabilities_cents],
            ] as const
          ).map(([key, cents]) => (
            <li key={key} className="today-list__row">
              <span className="today-list__name">{t(key)}</span>
              <MoneyText cents={cents} {...maskProps} />
            </li>
          ))}
        </ul>
        {points.length > 0 && (
          <ChartTable
            caption={t('dashboard.netWorthChartTableCaption')}
            columns={[t('dashboard.chartColDate'), t('dashboard.chartColTotal')]}
            rows={points.map((p) => ({
              key: p.snapshot_date,
              label: formatMonthDayShortYear(p.snapshot_date, language),
              cells: [masks.inSentence(formatMoney(p.total_cents, language))],
            }))}
          />
        )}
      </>
    );
  }

  return (
    <Card className="today-card">
      <CardHeader>
        <CardTitle>{t('netWorth.totalLabel')}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">{body}</CardContent>
    </Card>
  );
}
