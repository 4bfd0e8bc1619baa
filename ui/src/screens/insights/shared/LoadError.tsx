import { useTranslation } from 'react-i18next';
import { Alert, Button } from '../../../ui';

/** A report that could not be read: says so and offers another try (never the "nothing yet" state). */
export function LoadError({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <Alert variant="over" className="insights-error">
      {t('toast.genericError')}{' '}
      <Button variant="link" size="sm" onClick={onRetry}>
        {t('import.tryAgain')}
      </Button>
    </Alert>
  );
}
