import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';

export function OnboardingScreen() {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t('onboarding.welcome')} />;
}
