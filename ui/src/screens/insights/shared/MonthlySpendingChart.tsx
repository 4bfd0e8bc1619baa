import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { regionalLocale } from '../../../i18n/language';
import { formatMoney } from '../../../lib/format';
import type { MonthlySpendTotal } from '../../../types';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import { BarChart, Card, CardContent, CardHeader, CardTitle, ChartTable, MoneyText } from '../../../ui';
import { currentMonthKey, formatAxisDollars, monthlyChartModel } from './insights';

export interface MonthlySpendingChartProps {
  rows: readonly MonthlySpendTotal[];
  /** Dictionary key of the title. */
  titleKey?: string;
}

/**
 * The months' spending as bars, the average of the completed months as the
 * headline, and the same figures as a table for screen readers.
 */
export function MonthlySpendingChart({ rows, titleKey = 'spendingTrends.avgMonthlySpend' }: MonthlySpendingChartProps) {
  const { t } = useTranslation();
  const locale = regionalLocale(useLanguage());
  const { maskProps } = useValuesHidden();
  const masks = useAmountMasks();
  const model = monthlyChartModel(rows, locale, currentMonthKey());
  const money = (cents: number) => masks.inSentence(formatMoney(cents, locale));

  return (
    <Card className="insights-chart">
      <CardHeader>
        <CardTitle>{t(titleKey)}</CardTitle>
      </CardHeader>
      <CardContent className="insights-chart__content">
        <div className="insights-chart__headline">
          <MoneyText cents={model.averageCents} locale={locale} className="insights-chart__figure" {...maskProps} />
          <p className="insights-chart__caption">{t(model.caption.key, model.caption)}</p>
        </div>
        <BarChart
          data={model.points.map((p) => ({
            key: p.month,
            label: p.label,
            value: p.totalCents,
            colour: p.isCurrent ? 'brand' : 1,
            tooltip: (
              <>
                <strong>{p.label}</strong> {money(p.totalCents)}
                {p.isCurrent && <> · {t('insights.monthInProgress')}</>}
              </>
            ),
          }))}
          formatTick={(cents) => masks.axisTick(formatAxisDollars(cents, locale, model.compact))}
        />
        {model.current && (
          <p className="insights-chart__note">{t('insights.currentBarNote', { month: model.current.label })}</p>
        )}
        <ChartTable
          caption={t('insights.chartTableCaption')}
          columns={[t('insights.chartColMonth'), t('insights.chartColSpent')]}
          rows={model.points.map((p) => ({
            key: p.month,
            label: p.isCurrent ? `${p.label} (${t('insights.monthInProgress')})` : p.label,
            cells: [money(p.totalCents)],
          }))}
        />
      </CardContent>
    </Card>
  );
}
