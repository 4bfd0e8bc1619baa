import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Alert, Button } from '../ui';

/**
 * Said in place of an answer while no AI provider can be asked: what the assistant needs, and the
 * way to the setting. `onFollow` runs as the link is followed (the quick chat closes).
 */
export function NoProviderNotice({ className, onFollow }: { className?: string; onFollow?: () => void }) {
  const { t } = useTranslation();
  return (
    <Alert variant="info" className={className}>
      <p>{t('chat.needsProvider')}</p>
      <Button asChild size="sm" variant="outline">
        <Link to="/settings/ai-provider" search={{ section: 'reading' }} onClick={onFollow}>
          {t('chat.setUpProvider')}
        </Link>
      </Button>
    </Alert>
  );
}
