import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';

export function ImportScreen() {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t('import.ccStatement')} />;
}
