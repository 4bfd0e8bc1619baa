import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { Button, Card, CardContent, StepMeter } from '../../../ui';
import { AccountsStep, AssetsStep, ImportStep, IncomeStep } from './steps';
import { StarterBudgetStep } from './StarterBudgetStep';
import './onboarding.css';

const STEPS = ['accounts', 'income', 'assets', 'import', 'budget'] as const;
type Step = (typeof STEPS)[number];

const STEP_KEYS: Record<Step, string> = {
  accounts: 'onboarding.stepAccounts',
  income: 'onboarding.stepIncome',
  assets: 'onboarding.stepAssets',
  import: 'onboarding.stepImport',
  budget: 'onboarding.stepBudget',
};

const LIMITS = [
  ['onboarding.limitLocal', 'onboarding.limitLocalBody'],
  ['onboarding.limitNoBank', 'onboarding.limitNoBankBody'],
  ['onboarding.limitReminders', 'onboarding.limitRemindersBody'],
  ['onboarding.limitEarly', 'onboarding.limitEarlyBody'],
] as const;

/**
 * The first-run set-up: accounts, income, assets and the statement import, each
 * optional, then the budget, whose choice (the starter budget or an empty one)
 * completes the set-up and opens the home page.
 */
export function OnboardingScreen() {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const step = STEPS[index]!;
  const last = index === STEPS.length - 1;
  const go = (to: number) => setIndex(Math.min(STEPS.length - 1, Math.max(0, to)));

  const bodies: Record<Step, ReactNode> = {
    accounts: <AccountsStep />,
    income: <IncomeStep />,
    assets: <AssetsStep />,
    import: <ImportStep />,
    budget: <StarterBudgetStep />,
  };

  return (
    <div className="screen screen--padded onboarding">
      <PageHeader title={t('onboarding.welcome')} subtitle={t('onboarding.description')} />

      <nav aria-label={t('onboarding.stepsLabel')} className="onboarding__steps">
        <StepMeter
          completed={index + 1}
          total={STEPS.length}
          label={t('onboarding.stepsLabel')}
          valueText={t('onboarding.stepsProgress', { current: index + 1, total: STEPS.length })}
        />
        <ol className="onboarding__step-list">
          {STEPS.map((s, i) => (
            <li key={s}>
              <button
                type="button"
                className="onboarding__step"
                aria-current={i === index ? 'step' : undefined}
                onClick={() => go(i)}
              >
                <span className="onboarding__step-number" aria-hidden="true">
                  {i + 1}
                </span>
                {t(STEP_KEYS[s])}
              </button>
            </li>
          ))}
        </ol>
      </nav>

      <section className="onboarding__body" aria-labelledby="onboarding-step-title">
        <p className="onboarding__sub">{t('onboarding.stepsProgress', { current: index + 1, total: STEPS.length })}</p>
        {bodies[step]}
      </section>

      <div className="onboarding__footer">
        {index > 0 && (
          <Button variant="outline" onClick={() => go(index - 1)}>
            {t('common.back')}
          </Button>
        )}
        <span className="onboarding__sub onboarding__later">{t('onboarding.editableLater')}</span>
        {!last && (
          <>
            <Button variant="ghost" onClick={() => go(index + 1)}>
              {t('onboarding.skipForNow')}
            </Button>
            <Button onClick={() => go(index + 1)}>{t('common.next')}</Button>
          </>
        )}
      </div>

      {index === 0 && (
        <Card size="sm">
          <CardContent>
            <ul className="onboarding__limits">
              {LIMITS.map(([title, body]) => (
                <li key={title}>
                  <strong>{t(title)}</strong>
                  <span className="onboarding__sub">{t(body)}</span>
                </li>
              ))}
            </ul>
          </CardContent>
        </Card>
      )}
    </div>
  );
}
