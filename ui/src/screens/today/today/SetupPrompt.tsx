import { useState } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { readPreference, writePreference } from '../../../lib/preferences';
import { FINANCE_ONBOARDING_DISMISSED_KEY, useOnboardingStatus } from '../../../shell/queries';
import { Alert, AlertDescription, AlertTitle, Button } from '../../../ui';

/** While the setup was left without a budget: a way back to it, until the user says "not now". */
export function SetupPrompt() {
  const { t } = useTranslation();
  const status = useOnboardingStatus();
  const [dismissed, setDismissed] = useState(() => readPreference(FINANCE_ONBOARDING_DISMISSED_KEY) === 'true');
  if (!status.data?.setup_incomplete || dismissed) return null;
  return (
    <Alert variant="caution" className="today-setup">
      <AlertTitle>{t('dashboard.setupIncompleteTitle')}</AlertTitle>
      <AlertDescription>{t('dashboard.setupIncompleteBody')}</AlertDescription>
      <div className="today-setup__actions">
        <Button size="sm" asChild>
          <Link to="/onboarding">{t('dashboard.setupIncompleteCta')}</Link>
        </Button>
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            writePreference(FINANCE_ONBOARDING_DISMISSED_KEY, 'true');
            setDismissed(true);
          }}
        >
          {t('dashboard.setupIncompleteDismiss')}
        </Button>
      </div>
    </Alert>
  );
}
