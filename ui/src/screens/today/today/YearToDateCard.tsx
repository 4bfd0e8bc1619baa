import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { regionalLocale } from '../../../i18n/language';
import { formatMoney } from '../../../lib/format';
import { useYearlySummary } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import { CardError } from './CardError';
import { Card, CardContent, CardHeader, CardTitle, MoneyText, Skeleton, SubStat } from '../../../ui';

/** The year of the month on view so far: spent, net-worth gain, top categories. The card opens the year summary. */
export function YearToDateCard({ year }: { year: number }) {
  const { t } = useTranslation();
  const locale = regionalLocale(useLanguage());
  const { maskProps } = useValuesHidden();
  const navigate = useNavigate();
  const summary = useYearlySummary(year);
  const data = summary.data;
  const title = t('yearSummary.ytd', { year: data?.year ?? new Date().getFullYear() });
  const viewFull = (
    <Link to="/insights/year-summary" className="today-link" onClick={(e) => e.stopPropagation()}>
      {t('yearSummary.viewFull')}
    </Link>
  );

  return (
    <Card
      className="today-card today-ytd"
      interactive
      // The link inside is the keyboard's way in; a click anywhere on the card does the same.
      onClick={() => void navigate({ to: '/insights/year-summary' })}
    >
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">
        {summary.isPending ? (
          <Skeleton rows={3} />
        ) : summary.isError ? (
          <CardError onRetry={() => void summary.refetch()} />
        ) : !data || data.total_spent_cents <= 0 ? (
          <p className="today-text">{t('yearSummary.noData')}</p>
        ) : (
          // Figures too long to stand side by side (twelve digits) stand one above the other.
          <div
            className={
              [data.total_spent_cents, data.net_worth_gain_cents ?? 0].some((c) => formatMoney(c, locale, { sign: 'always' }).length > 15)
                ? 'today-ytd__columns today-ytd__columns--stacked'
                : 'today-ytd__columns'
            }
          >
            <SubStat label={t('yearSummary.spent')} value={formatMoney(data.total_spent_cents, locale)} {...maskProps} />
            {data.net_worth_gain_available && data.net_worth_gain_cents != null ? (
              <SubStat
                label={t('yearSummary.gained')}
                value={formatMoney(data.net_worth_gain_cents, locale, { sign: 'always' })}
                {...maskProps}
              />
            ) : (
              <SubStat label={t('yearSummary.gained')} value="—" caption={t('yearSummary.noGainData')} />
            )}
            <div className="today-ytd__top">
              <div className="ui-stat__label">{t('yearSummary.topCategories')}</div>
              <ul className="today-list">
                {data.top_categories.map((c) => (
                  <li key={c.category_id} className="today-list__row">
                    <span className="today-list__name">{c.category_name}</span>
                    <MoneyText cents={c.spent_cents} locale={locale} {...maskProps} />
                  </li>
                ))}
              </ul>
            </div>
          </div>
        )}
        <div>{viewFull}</div>
      </CardContent>
    </Card>
  );
}
