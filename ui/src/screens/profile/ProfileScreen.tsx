import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';

export function ProfileScreen() {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t('profile.title')} />;
}
