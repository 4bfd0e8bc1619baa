import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';
import { usePeriod } from '../../frame/period';

export function TodayScreen() {
  const { t } = useTranslation();
  const { label } = usePeriod();
  return <NotAvailableScreen title={t('nav.today')} subtitle={label} />;
}
