import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { useFinancialHealthSummary } from '../../../shell/queries';
import { useAmountMasks } from '../../../theme/valuesHidden';
import { Button, Card, CardContent, CardHeader, CardTitle, Meter, Skeleton } from '../../../ui';
import { CardError } from './CardError';
import { cushionFill, monthsText, roundedPercent } from './health';

/** "Suggested next step": the household's current money priority, its cushion and what it keeps. */
export function FinancialHealthCard() {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const summary = useFinancialHealthSummary();
  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));

  if (summary.isPending) {
    return (
      <Card className="today-card today-health">
        <CardContent>
          <Skeleton rows={6} />
        </CardContent>
      </Card>
    );
  }
  if (summary.isError) {
    return (
      <Card className="today-card today-health">
        <CardHeader>
          <CardTitle>{t('financialHealth.card.suggestedNextStep')}</CardTitle>
        </CardHeader>
        <CardContent className="today-card__body">
          <CardError onRetry={() => void summary.refetch()} />
        </CardContent>
      </Card>
    );
  }
  const data = summary.data;
  if (!data.data_sufficient) {
    return (
      <Card className="today-card today-health">
        <CardHeader>
          <CardTitle>{t('financialHealth.empty.title')}</CardTitle>
        </CardHeader>
        <CardContent className="today-card__body">
          <p className="today-text">{t('financialHealth.empty.bodyNoCount')}</p>
          <div>
            <Button variant="outline" size="sm" asChild>
              <Link to="/import">{t('financialHealth.empty.importCta')}</Link>
            </Button>
          </div>
        </CardContent>
      </Card>
    );
  }

  const key = data.waterfall.action_line_key;
  const fund = data.emergency_fund;
  const savings = data.savings;
  const target = fund?.target_months ?? 6;
  return (
    <Card className="today-card today-health">
      <CardHeader>
        <CardTitle>{t('financialHealth.card.suggestedNextStep')}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">
        {key !== ('' as string) && (
          <p className="today-health__action">{t(`financialHealth.card.action.${key}`, { defaultValue: key })}</p>
        )}
        {fund && (
          <div className="today-health__cushion">
            <p className="today-text">
              {t('financialHealth.card.cushionSentence', {
                months: monthsText(t, fund.coverage_months, language),
                target: t('financialHealth.months', { months: target }),
              })}
            </p>
            <Meter
              value={cushionFill(fund.progress_ratio)}
              label={t('financialHealth.card.cushionMeterLabel')}
              valueText={t('financialHealth.card.cushionMeterValue', {
                months: monthsText(t, fund.coverage_months, language),
                target,
              })}
            />
          </div>
        )}
        {savings?.savings_rate_percent != null ? (
          <p className="today-text">
            {(savings.avg_monthly_surplus_cents ?? 0) < 0
              ? t('financialHealth.card.deficitSentence', { surplus: money(Math.abs(savings.avg_monthly_surplus_cents ?? 0)) })
              : t('financialHealth.card.savingsSentence', {
                  percent: roundedPercent(savings.savings_rate_percent),
                  surplus: money(savings.avg_monthly_surplus_cents ?? 0),
                })}
          </p>
        ) : (
          <p className="today-text">
            <Link to="/spending/income" className="today-link">
              {t('financialHealth.empty.noIncome')}
            </Link>
          </p>
        )}
        <p className="today-note">{t('financialHealth.card.trailingNote')}</p>
        <div>
          <Button variant="outline" size="sm" asChild>
            <Link to="/wealth/where-to-put-your-money">{t('financialHealth.card.seeThePlan')}</Link>
          </Button>
        </div>
        <details className="today-disclosure">
          <summary>{t('financialHealth.card.disclaimerCompact')}</summary>
          <p className="today-note">{t('financialHealth.disclaimerFull')}</p>
        </details>
      </CardContent>
    </Card>
  );
}
