import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState } from '../ui';
import { PageHeader } from './PageHeader';

/** What the surface shows at an address no page answers: a heading, a word of why, and a way back. */
export function NotFoundScreen() {
  const { t } = useTranslation();
  return (
    <div className="screen">
      <PageHeader title={t('shell.notFoundTitle')} />
      <EmptyState
        className="not-found"
        title={t('shell.notFoundBody')}
        action={
          <Button asChild>
            <Link to="/">{t('shell.notFoundBack')}</Link>
          </Button>
        }
      />
    </div>
  );
}
