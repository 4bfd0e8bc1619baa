import { useTranslation } from 'react-i18next';
import { Button } from '../../../ui';

/** A card whose figures could not be read: says so and offers another try, never "nothing yet". */
export function CardError({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <p className="today-over" role="alert">
      {t('toast.genericError')}{' '}
      <Button variant="link" size="sm" onClick={onRetry}>
        {t('import.tryAgain')}
      </Button>
    </p>
  );
}
