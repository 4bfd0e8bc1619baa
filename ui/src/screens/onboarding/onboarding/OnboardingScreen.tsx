import { useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { readPreference, writePreference } from '../../../lib/preferences';
import { ONBOARDING_STEP_KEY } from '../../../shell/queries';
import { Button, Card, CardContent, StepMeter } from '../../../ui';
import { AccountsStep, AssetsStep, ImportStep, IncomeStep, type StepHandle } from './steps';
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

/** The step shown last (kept while the user visits another page), else the first. */
const storedStep = () => Math.max(0, STEPS.indexOf(readPreference(ONBOARDING_STEP_KEY) as Step));

/**
 * The first-run set-up: accounts, income, assets and the statement import, each
 * optional, then the budget, whose choice (the starter budget or an empty one)
 * completes the set-up and opens the home page. "Skip for now" leaves a step as
 * it is; every other way out saves what its form holds first.
 */
export function OnboardingScreen() {
  const { t } = useTranslation();
  const [index, setIndex] = useState(storedStep);
  const [leaving, setLeaving] = useState(false);
  const leavingRef = useRef(false);
  const form = useRef<StepHandle>(null);
  const step = STEPS[index]!;
  const last = index === STEPS.length - 1;
  const show = (to: number) => {
    const next = Math.min(STEPS.length - 1, Math.max(0, to));
    writePreference(ONBOARDING_STEP_KEY, STEPS[next]!);
    setIndex(next);
  };
  const go = async (to: number) => {
    if (leavingRef.current || to === index) return;
    if (form.current) {
      leavingRef.current = true;
      setLeaving(true);
      const may = await form.current.leave().finally(() => {
        leavingRef.current = false;
        setLeaving(false);
      });
      if (!may) return;
    }
    show(to);
  };

  const bodies: Record<Step, ReactNode> = {
    accounts: <AccountsStep ref={form} />,
    income: <IncomeStep />,
    assets: <AssetsStep ref={form} />,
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
                onClick={() => void go(i)}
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
          <Button variant="outline" disabled={leaving} onClick={() => void go(index - 1)}>
            {t('common.back')}
          </Button>
        )}
        <span className="onboarding__sub onboarding__later">{t('onboarding.editableLater')}</span>
        {!last && (
          <>
            <Button variant="ghost" disabled={leaving} onClick={() => show(index + 1)}>
              {t('onboarding.skipForNow')}
            </Button>
            <Button disabled={leaving} onClick={() => void go(index + 1)}>
              {t('common.next')}
            </Button>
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
