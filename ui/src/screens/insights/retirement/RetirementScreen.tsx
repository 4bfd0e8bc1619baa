import { Link } from '@tanstack/react-router';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import {
  useAuthSession,
  useRetirementAgeOverrideSetting,
  useRetirementEmployerPensionSetting,
  useRetirementEmployerPensionStartAgeSetting,
  useRetirementInput,
  useRetirementPensionSetting,
  useRetirementPensionTaxRateSetting,
  useUserProfile,
} from '../../../shell/queries';
import { useAmountMasks } from '../../../theme/valuesHidden';
import { Alert, Button, Card, CardContent, EmptyState, Skeleton } from '../../../ui';
import {
  CURRENT_PACE_ROW,
  DEFAULT_HORIZONS,
  buildRetirementMatrix,
  defaultSavingsAnchor,
  horizonsForZoom,
  resolveRetirementSettings,
  type HorizonZoom,
} from './engine';
import { Matrix } from './Matrix';
import { SettingsPanel } from './SettingsPanel';
import { SavingsControls } from './SavingsControls';
import type { RetirementSettingsHooks } from './settingsHooks';
import './retirement.css';

/** When do the investments, with the monthly savings, cover retirement? */
export function RetirementScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const input = useRetirementInput();
  const hooks: RetirementSettingsHooks = {
    pension: useRetirementPensionSetting(),
    employerPension: useRetirementEmployerPensionSetting(),
    employerPensionStartAge: useRetirementEmployerPensionStartAgeSetting(),
    taxRate: useRetirementPensionTaxRateSetting(),
    ageOverride: useRetirementAgeOverrideSetting(),
  };
  const session = useAuthSession();
  const signedIn = session.data?.status === 'LoggedIn';
  const profile = useUserProfile({ enabled: signedIn, retry: false });

  const [zoom, setZoom] = useState<HorizonZoom>('30y');
  const [explored, setExplored] = useState<number | null>(null);

  const stored = {
    ageOverrideYears: hooks.ageOverride.query.data ?? null,
    governmentPensionAnnualCents: hooks.pension.query.data ?? null,
    employerPensionAnnualCents: hooks.employerPension.query.data ?? null,
    employerPensionStartAge: hooks.employerPensionStartAge.query.data ?? null,
    pensionTaxRatePercent: hooks.taxRate.query.data ?? null,
  };
  const resolved = resolveRetirementSettings(stored, signedIn ? profile.data : null);
  const settingsLoading = Object.values(hooks).some((h) => h.query.isPending);
  const data = input.data;
  const defaultAnchor = data ? defaultSavingsAnchor(data) : 0;
  const anchor = explored ?? defaultAnchor;
  const exploring = anchor !== defaultAnchor;
  const horizons = zoom === '30y' ? DEFAULT_HORIZONS : horizonsForZoom(zoom);
  const age = resolved.currentAge;

  const matrix =
    data && age !== null
      ? buildRetirementMatrix(data, resolved.settings, age, { horizons, anchorMonthlyCents: exploring ? anchor : undefined })
      : null;

  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));
  const header = <PageHeader title={t('nav.retirement')} />;

  if (input.isPending || settingsLoading) {
    return (
      <div className="screen screen--padded retirement">
        {header}
        <Skeleton rows={8} />
      </div>
    );
  }
  if (input.isError) {
    return (
      <div className="screen screen--padded retirement">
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
  if (!data || data.account_balances.length === 0) {
    return (
      <div className="screen screen--padded retirement">
        {header}
        <EmptyState
          title={t('retirement.emptyTitle')}
          description={t('retirement.emptyDescription')}
          action={
            <Button asChild>
              <Link to="/wealth/accounts">{t('accounts.addAccount')}</Link>
            </Button>
          }
        />
      </div>
    );
  }

  const pace = matrix?.tiersMonthlyCents[CURRENT_PACE_ROW] ?? anchor;
  const years = matrix?.earliestAchievedYears ?? null;
  const headlineParams = {
    expense: money(data.avg_monthly_expense_cents),
    amount: money(pace),
    horizon: horizons[horizons.length - 1],
    years: years ?? 0,
    age: (age ?? 0) + (years ?? 0),
  };
  const headlineKey =
    years !== null
      ? exploring
        ? 'retirement.headlineExploringWithAge'
        : 'retirement.headlineAchievedWithAge'
      : exploring
        ? 'retirement.headlineExploringNotAchieved'
        : 'retirement.headlineNotAchieved';

  return (
    <div className="screen screen--padded retirement">
      {header}
      {data.expense_month_count === 0 && <Alert variant="caution">{t('retirement.noExpenseHistory')}</Alert>}
      {age === null || !matrix ? (
        <Card>
          <CardContent>
            <EmptyState
              title={t('retirement.ageRequiredTitle')}
              description={t(signedIn ? 'retirement.ageRequiredDescription' : 'retirement.ageRequiredDescriptionLocal')}
            />
          </CardContent>
        </Card>
      ) : (
        <Card>
          <CardContent className="retirement__body">
            <p className="retirement__headline" data-testid="retirement-headline">
              {t(headlineKey, headlineParams)}
            </p>
            <SavingsControls
              anchor={anchor}
              defaultAnchor={defaultAnchor}
              exploring={exploring}
              onAnchor={setExplored}
              onReset={() => setExplored(null)}
              zoom={zoom}
              onZoom={setZoom}
            />
            <Matrix matrix={matrix} age={age} exploring={exploring} />
          </CardContent>
        </Card>
      )}
      <SettingsPanel resolved={resolved} hooks={hooks} avgMonthlyExpenseCents={data.avg_monthly_expense_cents} />
    </div>
  );
}
