import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../../frame/NotAvailable';

/** The garage. `vehicle`: the vehicle the address names, when it names one. */
export function GarageScreen(_props: { vehicle?: number }) {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t('nav.maintenanceGarage')} />;
}
