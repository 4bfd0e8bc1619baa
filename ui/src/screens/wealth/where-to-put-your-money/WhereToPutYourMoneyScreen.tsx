import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useAuthSession, useFinancialHealthDetail, useTfsaAccumulatedLimit } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import { Alert, Button, Card, CardContent, CardHeader, CardTitle, EmptyState, MoneyText, Skeleton, StepMeter } from '../../../ui';
import { CushionPanel } from './CushionPanel';
import { MONTHS_EXPECTED } from './display';
import { Ladder } from './Ladder';
import { SavingsPanel } from './SavingsPanel';
import './where.css';

/** The household's next money priority, its emergency fund, savings and TFSA room. */
export function WhereToPutYourMoneyScreen() {
  const { t } = useTranslation();
  const detail = useFinancialHealthDetail();
  // The room comes from the signed-in user's profile: signed out, there is nothing to ask.
  const session = useAuthSession();
  const tfsa = useTfsaAccumulatedLimit(session.data?.status === 'LoggedIn');
  const { maskProps } = useValuesHidden();
  const data = detail.data;
  const disclaimer = <p className="where__disclaimer">{t('financialHealth.disclaimerFull')}</p>;
  const header = <PageHeader title={t('nav.whereToPutYourMoney')} />;

  if (detail.isPending) {
    return (
      <div className="screen screen--padded where">
        {header}
        <Card>
          <CardContent>
            <Skeleton rows={4} />
          </CardContent>
        </Card>
        <Card>
          <CardContent>
            <Skeleton rows={4} />
          </CardContent>
        </Card>
      </div>
    );
  }

  if (detail.isError) {
    return (
      <div className="screen screen--padded where">
        {header}
        <Alert variant="over">
          {t('toast.genericError')}{' '}
          <Button variant="link" size="sm" onClick={() => void detail.refetch()}>
            {t('common.retry')}
          </Button>
        </Alert>
        {disclaimer}
      </div>
    );
  }

  if (!data || !data.data_sufficient) {
    const months = data?.figures.expense_month_count ?? 0;
    const done = Math.min(months, MONTHS_EXPECTED);
    return (
      <div className="screen screen--padded where">
        {header}
        <Card>
          <CardContent>
            <EmptyState
              title={t('financialHealth.empty.title')}
              description={t('financialHealth.empty.body', { months })}
              action={
                <div className="where__empty-action">
                  <StepMeter
                    completed={done}
                    total={MONTHS_EXPECTED}
                    label={t('financialHealth.empty.progressLabel')}
                    valueText={t('financialHealth.empty.progress', { done, total: MONTHS_EXPECTED })}
                  />
                  <span className="where__note">{t('financialHealth.empty.progress', { done, total: MONTHS_EXPECTED })}</span>
                  <Button asChild>
                    <Link to="/import">{t('financialHealth.empty.importCta')}</Link>
                  </Button>
                </div>
              }
            />
          </CardContent>
        </Card>
        {disclaimer}
      </div>
    );
  }

  return (
    <div className="screen screen--padded where">
      {header}
      <div className="where__columns">
        <Ladder waterfall={data.waterfall} />
        <div className="where__side">
          {data.emergency_fund && <CushionPanel detail={data} fund={data.emergency_fund} />}
          <SavingsPanel detail={data} />
          {tfsa.data && (
            <Card data-testid="tfsa-panel">
              <CardHeader>
                <CardTitle>{t('profile.tfsaAccumulatedLimit')}</CardTitle>
              </CardHeader>
              <CardContent className="where__panel">
                <div className="where__figure">
                  <MoneyText cents={tfsa.data.total_cents} {...maskProps} />
                </div>
                <p className="where__note">
                  {t('profile.tfsaAccumulatedLimitCaption', { year: tfsa.data.eligible_from_year })}{' '}
                  {t('profile.tfsaAccumulatedLimitNote')}{' '}
                  {t('profile.tfsaKnownThrough', { year: tfsa.data.known_through_year })}
                </p>
              </CardContent>
            </Card>
          )}
        </div>
      </div>
      {disclaimer}
    </div>
  );
}
