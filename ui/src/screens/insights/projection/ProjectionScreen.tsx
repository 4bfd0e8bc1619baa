import { Link } from '@tanstack/react-router';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatNumber } from '../../../lib/format';
import { useProjectionInput } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import { Alert, Button, Card, CardContent, CardHeader, CardTitle, EmptyState, MoneyText, PillTabs, Skeleton, Stat } from '../../../ui';
import { EXPENSE_GROWTH, INCOME_GROWTH, PROJECTION_HORIZONS, projectNetWorth, type ProjectionHorizon } from './engine';
import { ProjectionChart } from './ProjectionChart';
import './projection.css';

const HORIZONS = Object.keys(PROJECTION_HORIZONS) as ProjectionHorizon[];
const HORIZON_LABEL_KEYS: Record<ProjectionHorizon, string> = {
  '6m': 'projection.period6M',
  '1y': 'projection.period1Y',
  '2y': 'projection.period2Y',
  '5y': 'projection.period5Y',
  '10y': 'projection.period10Y',
  '20y': 'projection.period20Y',
};
const RATE_ROWS = [
  ['projection.tfsaRrspFhsa', 'projection.tfsaRrspFhsaRate'],
  ['projection.realEstate', 'projection.realEstateRate'],
  ['projection.vehicles', 'projection.vehiclesRate'],
  ['projection.cashBusinessOther', 'projection.cashBusinessOtherRate'],
] as const;

/** Where the household's net worth could go if things continue as they are. */
export function ProjectionScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const input = useProjectionInput();
  const [horizon, setHorizon] = useState<ProjectionHorizon>('5y');
  const header = <PageHeader title={t('nav.projection')} />;
  const data = input.data;

  if (input.isError) {
    return (
      <div className="screen screen--padded projection">
        {header}
        <Alert variant="over">
          {t('toast.genericError')}{' '}
          <Button variant="link" size="sm" onClick={() => void input.refetch()}>
            {t('common.retry')}
          </Button>
        </Alert>
      </div>
    );
  }
  if (!input.isPending && (!data || (data.account_balances.length === 0 && data.asset_values.length === 0))) {
    return (
      <div className="screen screen--padded projection">
        {header}
        <EmptyState
          title={t('insights.projectionEmptyTitle')}
          description={t('projection.noAccountsOrAssets')}
          action={
            <Button asChild>
              <Link to="/wealth/accounts">{t('accounts.addAccount')}</Link>
            </Button>
          }
        />
      </div>
    );
  }

  const points = data ? projectNetWorth(data, PROJECTION_HORIZONS[horizon]) : [];
  const last = points[points.length - 1];
  // Written with one decimal: 3.0 %, 2.0 %.
  const percent = (rate: number) =>
    formatNumber(rate, language, { style: 'percent', minimumFractionDigits: 1, maximumFractionDigits: 1 });
  const cashFlow = data ? data.avg_monthly_income_cents - data.avg_monthly_expense_cents : 0;

  return (
    <div className="screen screen--padded projection">
      {header}
      {data && data.income_month_count === 0 && data.expense_month_count === 0 && (
        <Alert variant="caution">{t('projection.noIncomeOrExpense')}</Alert>
      )}
      <Card>
        <CardContent className="projection__chart-card">
          {!data || !last ? (
            <Skeleton rows={8} />
          ) : (
            <>
              <div className="projection__top">
                <Stat
                  label={t('projection.projectedNetWorth')}
                  value={formatMoney(last.total_cents, language)}
                  caption={t('projection.assumptionCaption')}
                  {...maskProps}
                />
                <PillTabs
                  label={t('projection.growthFromToday')}
                  options={HORIZONS}
                  labels={Object.fromEntries(HORIZONS.map((h) => [h, t(HORIZON_LABEL_KEYS[h])]))}
                  value={horizon}
                  onChange={setHorizon}
                />
              </div>
              <ProjectionChart points={points} />
            </>
          )}
        </CardContent>
      </Card>
      {data && (
        <div className="projection__assumptions">
          <Card>
            <CardHeader>
              <CardTitle>{t('projection.cashFlowAssumptions')}</CardTitle>
            </CardHeader>
            <CardContent className="projection__figures">
              <Stat
                label={t('projection.avgMonthlyIncome')}
                value={<MoneyText cents={data.avg_monthly_income_cents} {...maskProps} />}
                caption={
                  data.income_month_count > 0
                    ? t('projection.monthsCounted', { months: data.income_month_count })
                    : t('projection.noIncomeHistory')
                }
              />
              <Stat
                label={t('projection.avgMonthlyExpenses')}
                value={<MoneyText cents={data.avg_monthly_expense_cents} {...maskProps} />}
                caption={
                  data.expense_month_count > 0
                    ? t('projection.monthsCounted', { months: data.expense_month_count })
                    : t('projection.noExpenseHistory')
                }
              />
              <Stat
                label={t('projection.netMonthlyCashFlow')}
                value={<MoneyText cents={cashFlow} sign="always" {...maskProps} />}
                caption={t('projection.netMonthlyCashFlowCaption')}
              />
              <Stat label={t('projection.incomeGrowth')} value={percent(INCOME_GROWTH)} caption={t('projection.perYearWages')} />
              <Stat
                label={t('projection.expenseGrowth')}
                value={percent(EXPENSE_GROWTH)}
                caption={t('projection.perYearInflation')}
              />
            </CardContent>
          </Card>
          <Card>
            <CardHeader>
              <CardTitle>{t('projection.growthRateAssumptions')}</CardTitle>
            </CardHeader>
            <CardContent>
              <table className="projection__rates">
                <thead>
                  <tr>
                    <th scope="col">
                      <span className="ui-sr-only">{t('common.type')}</span>
                    </th>
                    <th scope="col">{t('projection.annualRate')}</th>
                  </tr>
                </thead>
                <tbody>
                  {RATE_ROWS.map(([name, rate]) => (
                    <tr key={name}>
                      <th scope="row">{t(name)}</th>
                      <td>{t(rate)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
              <p className="projection__note">{t('projection.growthRateBasis')}</p>
              <p className="projection__note">{t('projection.assumptionsExplainer')}</p>
            </CardContent>
          </Card>
        </div>
      )}
    </div>
  );
}
