import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';

/** `from`: "switch" when the profile menu sent the user here. */
export function PickerScreen(_props: { from?: 'switch' }) {
  const { t } = useTranslation();
  return (
    <div className="screen screen--padded">
      <NotAvailableScreen title={t('datasets.title')} />
    </div>
  );
}
