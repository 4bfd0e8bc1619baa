import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatPercent } from '../../../lib/format';
import { useAmountMasks } from '../../../theme/valuesHidden';
import type { FinancialHealthDetail } from '../../../types';
import { Card, CardContent, CardHeader, CardTitle, ChartTable, cx, InfoTip } from '../../../ui';
import { CHART_COLOURS, barPercent, shortMonth } from './display';

/** The savings rate, the months' surpluses and the largest flexible categories. */
export function SavingsPanel({ detail }: { detail: FinancialHealthDetail }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const rate = detail.savings?.savings_rate_percent ?? null;
  const surplus = detail.savings?.avg_monthly_surplus_cents ?? 0;
  const trend = detail.monthly_surplus_trend;
  const months = detail.figures.expense_month_count;
  const scale = Math.max(1, ...trend.map((p) => Math.abs(p.surplus_cents)));
  const shortfalls = trend.filter((p) => p.surplus_cents < 0).map((p) => shortMonth(p.month, language));
  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));

  return (
    <Card data-testid="savings-panel">
      <CardHeader>
        <CardTitle>{t('financialHealth.savings.title')}</CardTitle>
      </CardHeader>
      <CardContent className="where__panel">
        {rate !== null ? (
          <div>
            <div className="where__label">
              {t('financialHealth.savings.rateLabel')}
              <InfoTip label={t('financialHealth.panel.savingsCapacity.rateInfoAria')}>
                {t('financialHealth.savings.rateInfoPlain')}
              </InfoTip>
            </div>
            <div className="where__figure">{formatPercent(Math.round(rate), language)}</div>
            <div className="where__note">
              {surplus < 0
                ? t('financialHealth.savings.deficitCaption', { amount: money(Math.abs(surplus)) })
                : t('financialHealth.savings.rateCaption', { amount: money(surplus) })}
            </div>
          </div>
        ) : (
          <p className="where__note">{t('financialHealth.panel.savingsCapacity.noIncome')}</p>
        )}

        {months >= 1 && trend.length > 0 ? (
          <div className="where-trend">
            <div className={cx('where-trend__bars', shortfalls.length === 0 && 'is-all-positive')} aria-hidden="true">
              {trend.map((p, i) => (
                <div key={p.month} className="where-trend__slot">
                  <div className="where-trend__half where-trend__half--up">
                    {p.surplus_cents >= 0 && (
                      <span
                        className={cx('where-trend__bar', i === trend.length - 1 && 'is-newest')}
                        style={{ height: `${barPercent(p.surplus_cents, scale)}%` }}
                      />
                    )}
                  </div>
                  <div className="where-trend__half where-trend__half--down">
                    {p.surplus_cents < 0 && (
                      <span
                        className={cx('where-trend__bar', 'is-negative', i === trend.length - 1 && 'is-newest')}
                        style={{ height: `${barPercent(p.surplus_cents, scale)}%` }}
                      />
                    )}
                  </div>
                  <span className="where-trend__label">{shortMonth(p.month, language)}</span>
                </div>
              ))}
            </div>
            {shortfalls.length > 0 && (
              <p className="where__note">
                {t('financialHealth.savings.shortfallCaption', { count: shortfalls.length, months: shortfalls.join(', ') })}
              </p>
            )}
            <ChartTable
              caption={t('financialHealth.savings.chartTableCaption')}
              columns={[t('financialHealth.savings.chartColMonth'), t('financialHealth.savings.chartColLeftOver')]}
              rows={trend.map((p) => ({
                key: p.month,
                label: shortMonth(p.month, language),
                cells: [masks.inSentence(formatMoney(p.surplus_cents, language, { sign: p.surplus_cents === 0 ? 'auto' : 'always' }))],
              }))}
            />
          </div>
        ) : (
          <p className="where__note">{t('financialHealth.panel.savingsCapacity.trendEmpty')}</p>
        )}

        <div>
          <h4 className="where__subtitle">{t('financialHealth.savings.findMoneyTitle')}</h4>
          <p className="where__note">{t('financialHealth.savings.findMoneySubtitle', { months, count: months })}</p>
          {detail.top_discretionary_categories.length === 0 ? (
            <p className="where__note">{t('financialHealth.panel.savingsCapacity.discretionaryEmpty')}</p>
          ) : (
            <ul className="where-categories">
              {detail.top_discretionary_categories.map((c, i) => (
                <li key={c.category_id}>
                  <span className="where-categories__dot" style={{ background: `var(--chart-${(i % CHART_COLOURS) + 1})` }} />
                  <span className="where-categories__name">{c.category_name}</span>
                  <span className="where-categories__amount">
                    {t('financialHealth.savings.amountPerMonth', { amount: money(c.avg_monthly_spend_cents) })}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </div>
      </CardContent>
    </Card>
  );
}
